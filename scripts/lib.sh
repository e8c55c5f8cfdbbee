# Shared by run.sh and test.sh: install what is missing, configure, build.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

install_packages() {
    local wanted missing=()
    mapfile -t wanted < <(sed -e 's/#.*//' "$ROOT/scripts/packages.txt" | awk 'NF { print $1 }')
    for pkg in "${wanted[@]}"; do
        # A package on hold reads "hold ok installed": installed all the same.
        dpkg-query -W -f='${db:Status-Status}\n' "$pkg" 2>/dev/null | grep -qx installed || missing+=("$pkg")
    done
    ((${#missing[@]} == 0)) && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
    else
        echo "Missing Debian packages; install them as root:" >&2
        echo "  apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

build_project() {
    local options=()
    if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
        command -v ninja >/dev/null && options=(-G Ninja)
        options+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
    fi
    # Configured every time: a configure cut short leaves a cache without
    # build files, and a build folder copied with the project names the
    # other folder's sources (CMake then says so).
    cmake -S "$ROOT" -B "$BUILD_DIR" "${options[@]}"
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}
