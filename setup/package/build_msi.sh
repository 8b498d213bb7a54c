#!/usr/bin/env bash
# Builds Gorsewatch.msi from its source with wixl, then adds what wixl does
# not write: the maintenance runs' search for the installed folder in the
# Installer's own record (AppSearch with a CompLocator), the engine's
# self-registration (the SelfReg table with the SelfRegModules and
# SelfUnregModules actions), the place of the definition set's custom
# actions (wixl sequences them last, where a deferred action may not run),
# the removal of the set and its update record on uninstall (RemoveFile: the
# set is no file of the package), and the File table's Version of each
# program file, from the file's own version resource, so that an upgrade
# replaces an older program on disk (the Installer never replaces a
# versioned file with an unversioned one). A listed program without a
# version resource fails the build.
#   build_msi.sh <wxs> <arch x64|x86> <output msi> [<File id>=<file> ...]
set -euo pipefail
wxs=$1 arch=$2 out=$3
shift 3
here=$(dirname "${BASH_SOURCE[0]}")
tmp="$out.tmp"
rm -f "$tmp"
wixl -a "$arch" -o "$tmp" "$wxs" 2> >(grep -v "has no property named" >&2)
q() { printf '%s' "$1" | sed 's/\[\([A-Za-z_]*\)\]/`\1`/g'; }
msibuild "$tmp" \
  -q "$(q 'CREATE TABLE [SelfReg] ([File_] CHAR(72) NOT NULL, [Cost] SHORT PRIMARY KEY [File_])')" \
  -q "$(q "INSERT INTO [SelfReg] ([File_]) VALUES ('olvex.dll')")" \
  -q "$(q "INSERT INTO [InstallExecuteSequence] ([Action], [Sequence]) VALUES ('SelfUnregModules', 2200)")" \
  -q "$(q "INSERT INTO [InstallExecuteSequence] ([Action], [Sequence]) VALUES ('SelfRegModules', 6500)")" \
  -q "$(q "UPDATE [InstallExecuteSequence] SET [Sequence] = 4010 WHERE [Action] = 'PlaceDefinitionsData'")" \
  -q "$(q "UPDATE [InstallExecuteSequence] SET [Sequence] = 4011 WHERE [Action] = 'PlaceDefinitions'")"
# A maintenance run (repair, upgrade, removal) takes INSTALLDIR from the
# Installer's record of the main program's component (a CompLocator of type
# 1: the folder of its key file), which wixl cannot write. A first install
# finds no record and keeps the INSTALLDIR it was given.
main_component=$(sed -n 's/.*Component Id="MainProgram" Guid="\([^"]*\)".*/\1/p' "$wxs")
if [[ -z $main_component ]]; then
  echo "build_msi.sh: no MainProgram component in $wxs" >&2
  rm -f "$tmp"
  exit 1
fi
tables=$(msiinfo tables "$tmp")
if ! grep -qx AppSearch <<<"$tables"; then
  msibuild "$tmp" -q "$(q 'CREATE TABLE [AppSearch] ([Property] CHAR(72) NOT NULL, [Signature_] CHAR(72) NOT NULL PRIMARY KEY [Property], [Signature_])')"
fi
if ! grep -qx CompLocator <<<"$tables"; then
  msibuild "$tmp" -q "$(q 'CREATE TABLE [CompLocator] ([Signature_] CHAR(72) NOT NULL, [ComponentId] CHAR(38) NOT NULL, [Type] SHORT PRIMARY KEY [Signature_])')"
fi
msibuild "$tmp" \
  -q "$(q "INSERT INTO [AppSearch] ([Property], [Signature_]) VALUES ('INSTALLDIR', 'InstalledMainProgram')")" \
  -q "$(q "INSERT INTO [CompLocator] ([Signature_], [ComponentId], [Type]) VALUES ('InstalledMainProgram', '$main_component', 1)")"
for sequence in InstallExecuteSequence InstallUISequence; do
  if ! msiinfo export "$tmp" "$sequence" | tr -d '\r' | grep -q '^AppSearch	'; then
    msibuild "$tmp" -q "$(q "INSERT INTO [$sequence] ([Action], [Sequence]) VALUES ('AppSearch', 50)")"
  fi
done
# wixl writes the RemoveFile table empty. InstallMode 2: when the component
# is removed.
for file in qzinfo.dat qzfile.dat qzloc.dat lfinfo.dat; do
  msibuild "$tmp" -q "$(q "INSERT INTO [RemoveFile] ([FileKey], [Component_], [FileName], [DirProperty], [InstallMode]) VALUES ('Remove.$file', 'Definitions', '$file', 'CoreDir', 2)")"
done
for program in "$@"; do
  id=${program%%=*} file=${program#*=}
  version=$(python3 "$here/file_version.py" "$file")
  if [[ -z $version ]]; then
    echo "build_msi.sh: $file has no version resource" >&2
    rm -f "$tmp"
    exit 1
  fi
  msibuild "$tmp" -q "$(q "UPDATE [File] SET [Version] = '$version' WHERE [File] = '$id'")"
done
mv "$tmp" "$out"
