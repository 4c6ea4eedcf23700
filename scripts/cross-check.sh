#!/usr/bin/env bash
# The Windows pass of the test run. Compiles every source of src/ and tools/
# (and the moc files of the Linux build) for Windows with mingw-w64 in
# syntax-only mode, with the flags and defines of the real build taken from
# <build>/compile_commands.json: the Windows side of the platform layer
# (win/) in place of the Linux side (posix/), the project's Qt headers and the
# other libraries' headers, the Windows defines that Qt's own CMake files add.
# The 32-bit Galenos host is built for real with i686 mingw-w64. Then checks
# that POSIX-only headers and calls stay in the Linux side of the platform
# layer and the Linux-only tools, since mingw-w64 ships unistd.h and
# pthread.h and the pass alone would let them through.
#
#   scripts/cross-check.sh <build dir>      (after a build of that folder)
#   scripts/cross-check.sh --posix-only     (the check alone)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
started=$SECONDS

# Tools that exist for Linux only: they may use POSIX (wholesaler-sim: the
# test servers; demo-seed: the demo's Wine prefix; aktar: the native stand-in
# of the host's tool; screenshot: pictures on a virtual display).
linux_only_tools=(wholesaler-sim demo-seed aktar screenshot)

# POSIX-only headers and calls, outside the places that may have them.
posix_check() {
  local allowed='^(src/platform/posix/|tools/[^/]+/posix/' tool file hits found=0
  for tool in "${linux_only_tools[@]}"; do allowed+="|tools/$tool/"; done
  allowed+=')'
  local posix_headers='^\s*#\s*include\s*<(unistd\.h|sys/[^>]*|dlfcn\.h|poll\.h|pthread\.h|spawn\.h|pwd\.h|grp\.h|termios\.h|dirent\.h|signal\.h|csignal|sched\.h|semaphore\.h|syslog\.h|netinet/[^>]*|arpa/[^>]*)>'
  local posix_calls='(?<![\w.>])(::)?(fork|vfork|execv|execve|execvp|execl|execlp|dlopen|dlsym|dlclose|dlerror|pidfd_open|pidfd_send_signal|waitpid|getpid|getppid|getuid|geteuid|setsid|sigaction|kill|mkfifo|socketpair|isatty|pipe|poll|syscall)\s*\(|\bSYS_\w+|\bSIG(KILL|TERM|CHLD|PIPE)\b'
  cd "$root"
  while IFS= read -r file; do
    [[ "$file" =~ $allowed ]] && continue
    # Comments are not code. grep: 0 found, 1 nothing found, 2 trouble.
    hits="$(sed -e 's://.*$::' "$file" | grep -n -P "$posix_headers|$posix_calls")" || {
      [[ $? -eq 1 ]] || { echo "cross-check: the POSIX check could not read $file"; return 1; }
    }
    if [[ -n "$hits" ]]; then
      found=1
      while IFS= read -r hit; do echo "$file:$hit"; done <<< "$hits"
    fi
  done < <(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' 'src/*.c' 'tools/*.cpp' 'tools/*.h' 'tools/*.c')
  if ((found)); then
    echo "cross-check: POSIX-only headers or calls outside src/platform/posix/ and the Linux-only tools (above)"
    return 1
  fi
}

if [[ "${1:-}" == "--posix-only" ]]; then
  posix_check
  echo "cross-check: the POSIX check passed"
  exit 0
fi
build="$(cd "${1:?usage: cross-check.sh <build dir>}" && pwd)"
jobs="${CROSS_CHECK_JOBS:-$(nproc)}"

cxx64=x86_64-w64-mingw32-g++-posix
cxx32=i686-w64-mingw32-g++-posix
for tool in $cxx64 $cxx32 jq; do
  command -v "$tool" >/dev/null || { echo "cross-check: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done
commands="$build/compile_commands.json"
[[ -f "$commands" ]] || { echo "cross-check: $commands is missing: build $build first"; exit 1; }

work="$build/cross-check"
rm -rf "$work"
mkdir -p "$work/include" "$work/jobs"

# The other libraries' headers, one by one: the folders they sit in also hold
# the C library's headers, which must come from mingw-w64.
multiarch="$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)"
stage() { # stage <name> : file or folder, from /usr/include or its multiarch folder
  local name="$1" found=""
  for base in "/usr/include/$multiarch" /usr/include; do
    if [[ -e "$base/$name" ]]; then found="$base/$name"; break; fi
  done
  [[ -n "$found" ]] || { echo "cross-check: header $name not found"; exit 1; }
  if [[ -d "$found" ]]; then
    mkdir -p "$work/include/$name"
    # OpenSSL keeps its arch-dependent headers in the multiarch folder.
    for base in /usr/include "/usr/include/$multiarch"; do
      if [[ -d "$base/$name" ]]; then
        for f in "$base/$name"/*; do ln -sf "$f" "$work/include/$name/"; done
      fi
    done
  else
    ln -sf "$found" "$work/include/$name"
  fi
}
for header in pugixml.hpp pugiconfig.hpp zlib.h zconf.h sqlite3.h sqlite3ext.h curl openssl qt6keychain; do
  stage "$header"
done

qtmkspecs="$(jq -r '[.[].command | capture("-isystem (?<p>[^ ]*/mkspecs)/linux-g\\+\\+").p] | first // empty' "$commands")"
[[ -n "$qtmkspecs" ]] || qtmkspecs=/usr/lib/$multiarch/qt6/mkspecs
[[ -d "$qtmkspecs/win32-g++" ]] || { echo "cross-check: Qt's win32-g++ mkspec is missing in $qtmkspecs"; exit 1; }
win_defines=(-DUNICODE -D_UNICODE -DWIN32 -DWIN64 -DMINGW_HAS_SECURE_API=1 -D_WIN32_WINNT=0x0A00)

n=0
add_job() { # add_job <log name> <command...>
  n=$((n + 1))
  {
    printf 'cd %q\n' "$build"
    printf '%q ' "${@:2}"
    printf '> %q 2>&1 || { echo %q; exit 1; }\n' "$work/jobs/$n.log" "$1"
  } > "$work/jobs/$n.sh"
}

# Flags of the Linux build turned into flags for mingw: no output, no
# dependency files, no position-independent code, no D-Bus (QtKeychain uses
# Credential Manager on Windows), Qt's win32-g++ mkspec for its linux-g++ one.
windows_flags() {
  local args=("$@") i=0 arg next
  out=()
  while ((i < ${#args[@]})); do
    arg="${args[i]}"
    next="${args[i + 1]:-}"
    i=$((i + 1))
    case "$arg" in
      -o|-MF|-MT|-MQ) i=$((i + 1)) ;;
      -c|-MD|-MMD|-fPIC|-fPIE|-pie|-DQT_DBUS_LIB|-g|-O*) ;;
      -isystem|-I|-iquote)
        i=$((i + 1))
        case "$next" in
          */QtDBus) ;;
          */mkspecs/linux-g++) out+=("$arg" "$qtmkspecs/win32-g++") ;;
          *) out+=("$arg" "$next") ;;
        esac ;;
      -I*/QtDBus|-isystem*/QtDBus) ;;
      *) out+=("$arg") ;;
    esac
  done
}

declare -A seen_os_dirs=()
while IFS= read -r -d '' file && IFS= read -r -d '' command; do
  case "$file" in
    "$root"/src/*|"$root"/tools/*) ;;
    "$build"/src/*_autogen/*|"$build"/tools/*_autogen/*) ;;  # moc files of src/ and tools/
    *) continue ;;
  esac
  eval "set -- $command"
  shift # the compiler
  args=()
  for a in "$@"; do [[ "$a" == "$file" ]] || args+=("$a"); done
  windows_flags "${args[@]}"
  flags=("${out[@]}")
  rel="${file#"$root"/}"
  rel="${rel#"$build"/}"
  case "$file" in
    */posix/*.cpp)
      # The Linux side: its Windows counterparts take its place, with its flags.
      side="$(dirname "$(dirname "$file")")/win"
      [[ "$side" == "$root/tools/galenos-host/win" ]] && continue  # built below, 32-bit
      if [[ -z "${seen_os_dirs[$side]:-}" ]]; then
        seen_os_dirs[$side]=1
        for winfile in "$side"/*.cpp; do
          add_job "${winfile#"$root"/}" $cxx64 -fsyntax-only "${win_defines[@]}" "${flags[@]}" -isystem "$work/include" "$winfile"
        done
      fi
      continue ;;
  esac
  [[ "$file" == "$root/tools/galenos-host/"* ]] && continue
  add_job "$rel" $cxx64 -fsyntax-only "${win_defines[@]}" "${flags[@]}" -isystem "$work/include" "$file"
done < <(jq -j '.[] | .file, "\u0000", .command, "\u0000"' "$commands")

# The Galenos host: a real 32-bit program.
add_job tools/galenos-host $cxx32 -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -municode -static \
  -I"$root/src" -o "$work/GalenosHost.exe" "$root/tools/galenos-host/GalenosHost.cpp" "$root/tools/galenos-host/win/HostMain.cpp"

# The executable's version resource.
if [[ -f "$build/src/app/medrova.rc" ]]; then
  add_job src/app/medrova.rc x86_64-w64-mingw32-windres "$build/src/app/medrova.rc" -O coff -o "$work/medrova.res"
fi

failed=0
printf '%s\n' "$work"/jobs/*.sh | xargs -P "$jobs" -n 1 bash || failed=1
if ((failed)); then
  for log in "$work"/jobs/*.log; do
    [[ -s "$log" ]] && { echo "== ${log##*/}"; head -n 40 "$log"; }
  done
  echo "cross-check: the Windows compile failed (see above)"
  exit 1
fi
compiled=$n

posix_check

echo "cross-check: $compiled Windows compiles and the POSIX check passed in $((SECONDS - started)) s"
