# Sourced by check-format.sh and format-tree.sh: the clang-format to use and
# the files it covers (every C and C++ source and header the repository
# tracks; Resources/ holds shaders and data, not sources).
# The format is that of clang-format 14 (Debian 12's); other versions lay
# some lines out differently.
if command -v clang-format-14 >/dev/null 2>&1; then
  CLANG_FORMAT=clang-format-14
elif command -v clang-format >/dev/null 2>&1; then
  CLANG_FORMAT=clang-format
else
  echo "clang-format 14 not found (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
if ! "$CLANG_FORMAT" --version | grep -q 'version 14\.'; then
  echo "$CLANG_FORMAT is not clang-format 14: $("$CLANG_FORMAT" --version)" >&2
  exit 2
fi

FORMAT_JOBS=${FORMAT_JOBS:-$(nproc)}

# NUL-separated list of the files, relative to the top of the tree.
format_files() {
  git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.hxx' ':!:Resources/**'
}
