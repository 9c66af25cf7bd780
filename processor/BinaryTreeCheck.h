#pragma once

#include <cstddef>

/** Checks that data holds one complete value tree in the framework's binary form, with
    every count and length inside the data, before the framework's reader (which trusts
    the counts and can allocate or loop without bound on damaged data) sees it.
    Bytes after the tree are allowed. Any thread. */
bool isCompleteBinaryValueTree (const void* data, size_t size);
