#!/bin/sh
# Makes (setup) or removes (cleanup) the links of the update programs' link
# tests. A Windows program under Wine cannot make a symbolic link, and Wine
# shows a Unix one as a reparse point, so they are made on this side:
#   <dir>/mine/                        a user's folder
#   <dir>/temp/_core_, temp/_qzv5_     download folders that are links to it
#   <dir>/install/core                 an engine folder that is a link to it
#   <dir>/install-file/olvex.dll       an engine DLL that is a link to its
#                                      olvex.dll
# The tests fill mine/ through its own path and take <dir>/temp as TEMP.
#   linked_folders.sh setup|cleanup <dir>
set -eu
dir=$2
rm -rf "$dir"
case $1 in
setup)
    mkdir -p "$dir/mine" "$dir/temp" "$dir/install" "$dir/install-file"
    ln -s ../mine "$dir/temp/_core_"
    ln -s ../mine "$dir/temp/_qzv5_"
    ln -s ../mine "$dir/install/core"
    ln -s ../mine/olvex.dll "$dir/install-file/olvex.dll"
    ;;
cleanup) ;;
*)
    echo "usage: linked_folders.sh setup|cleanup <dir>" >&2
    exit 2
    ;;
esac
