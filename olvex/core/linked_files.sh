#!/bin/sh
# Makes (setup) or removes (cleanup) the symbolic links of the link rule's
# tests (olvex/core/linked_file.h). A Windows program under Wine cannot make
# one, and Wine shows a Unix link to a folder as a reparse point but a link
# to a file as the file itself, so they are made on this side:
#   <dir>/mine/                         a user's folder; the tests put its
#                                       files there through their own paths
#   <dir>/own/file-link                 a link to mine/secret.txt
#   <dir>/own/folder-link               a link to mine
#   <dir>/own/set-link                  a link to mine/set, as a set's folder
#   <dir>/core/qzinfo.dat.olxnew        a staged file that is a link to
#   <dir>/core-stage/qzinfo.dat.olxnew  mine/qzinfo.dat: one for a journal
#                                       that names it, one to stage over
#   <dir>/core-journal/olxswap.lst      a journal that is a link to
#                                       mine/letter.txt
#   linked_files.sh setup|cleanup <dir>
set -eu
dir=$2
rm -rf "$dir"
case $1 in
setup)
    mkdir -p "$dir/mine/set" "$dir/own" "$dir/core" "$dir/core-stage" \
        "$dir/core-journal"
    ln -s ../mine/secret.txt "$dir/own/file-link"
    ln -s ../mine "$dir/own/folder-link"
    ln -s ../mine/set "$dir/own/set-link"
    ln -s ../mine/qzinfo.dat "$dir/core/qzinfo.dat.olxnew"
    ln -s ../mine/qzinfo.dat "$dir/core-stage/qzinfo.dat.olxnew"
    ln -s ../mine/letter.txt "$dir/core-journal/olxswap.lst"
    ;;
cleanup) ;;
*)
    echo "usage: linked_files.sh setup|cleanup <dir>" >&2
    exit 2
    ;;
esac
