#!/bin/sh
# Makes (setup) or removes (cleanup) what the clean log's tests cannot make
# under Wine themselves (Wine cannot create links):
#   <dir>/secret.txt                a file of someone else's
#   <dir>/install/qzcleanlog.csv    a symbolic link to it, as the clean log
#                                   of an install folder
#   <dir>/data/QZv5Log.txt          a symbolic link to it, as the activity
#                                   log of a data folder
#   clean_log_link.sh setup|cleanup <dir>
set -eu
dir=$2
case $1 in
setup)
    rm -rf "$dir"
    mkdir -p "$dir/install"
    printf "a secret of someone else's\r\n" >"$dir/secret.txt"
    ln -s ../secret.txt "$dir/install/qzcleanlog.csv"
    mkdir -p "$dir/data"
    ln -s ../secret.txt "$dir/data/QZv5Log.txt"
    ;;
cleanup)
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 setup|cleanup <dir>" >&2
    exit 2
    ;;
esac
