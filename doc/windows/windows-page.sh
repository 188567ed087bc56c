#!/usr/bin/env bash
# windows-page.sh PAGE OUT.html: the manual page as the Windows zip has it,
# made with mandoc. Lines between '.\" posix{' and '.\" }' are left out;
# lines that begin with '.\"W ' (comments everywhere else) are taken without
# that mark: Windows paths, ^ continuations, more instead of less.
set -euo pipefail
sed -e '/^\.\\" posix{$/,/^\.\\" }$/d' -e 's/^\.\\"W //' "$1" >"$2.1"
mandoc -T html "$2.1" >"$2"
rm -f "$2.1"
