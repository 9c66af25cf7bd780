# Installing Debian packages from the scripts (sourced by scripts/install-deps and
# scripts/install-deps-windows). Everything here reports on standard error.

# Prints the packages of the arguments that are not installed, one a line.
missing_debian_packages() {
  local p
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}

# install_debian_packages WHO PACKAGE...
# Installs the packages with apt-get: directly as root, through sudo for another user who
# has sudo. A user without either gets the list of packages and the command that installs
# them, and the function fails (status 1). WHO names the calling script in its messages.
install_debian_packages() {
  local who="$1"
  shift
  [ $# -ne 0 ] || return 0

  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      {
        echo "$who: these Debian packages are missing: $*"
        echo "$who: installing them needs root, and sudo is not available. As root, run:"
        echo "    apt-get update && apt-get install --no-install-recommends $*"
        echo "$who: then run this again."
      } >&2
      return 1
    fi
    as_root=(sudo)
  fi

  echo "$who: installing $*" >&2
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >&2
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "$@" </dev/null >&2
}
