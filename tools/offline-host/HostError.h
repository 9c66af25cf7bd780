#pragma once

#include <stdexcept>
#include <string>

/** A failure that ends the offline host with a message and an exit code.

    Thrown on the main thread by the host's own classes and caught once in main(), which
    prints "velmor-host: error: <message>" to standard error and exits with exitCode.
*/
class HostError : public std::runtime_error
{
public:
    /** Exit code of a wrong command line (unknown option, missing or malformed value). */
    static constexpr int usageExitCode = 2;

    /** Exit code of every other failure (files, the bundle, parameters, rendering). */
    static constexpr int failureExitCode = 1;

    explicit HostError (const std::string& message, int exitCodeIn = failureExitCode)
        : std::runtime_error (message), exitCode (exitCodeIn)
    {
    }

    /** A wrong command line. */
    static HostError usage (const std::string& message) { return HostError (message, usageExitCode); }

    const int exitCode;
};
