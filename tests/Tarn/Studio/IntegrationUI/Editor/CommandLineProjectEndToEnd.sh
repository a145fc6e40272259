#!/usr/bin/env bash
# The editor started with a project file on its command line (`tessary FILE.tsproj`), as a file
# manager starts it for a double-clicked project: after signing in, the editor shows that project
# (the window's title names the file; the path is relative to the folder the editor started in,
# with a space in the name). Started again with a file that does not exist, the editor still comes
# up, with the default project, and its log says which file could not be read.
#
# Usage: CommandLineProjectEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-artifacts-cli.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-artifacts-cli
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

cp "$(dirname "${BASH_SOURCE[0]}")/../../../../data/Studio/RouteLoop.tsproj" "$work/projects/route loop.tsproj"

# The title of the editor's main window.
editor_title() { xwininfo -root -tree | sed -n 's/^ *0x[0-9a-f]* "\(Tessary[^"]*\)".*/\1/p' | head -n1; }
# Waits until the title is the one given.
wait_for_title() {
    local title=""
    for _ in $(seq 150); do
        title="$(editor_title)"
        [ "$title" = "$1" ] && return 0
        sleep 0.2
    done
    echo "title: '$title'" >&2
    return 1
}

# --- first start: the project named on the command line, relative to the working folder --------
start_editor first "projects/route loop.tsproj"
sign_in_started
wait_for_title "Tessary - route loop.tsproj" || fail "the project named on the command line did not open"
shot 03-project-open
grep -q "argument ignored" "$work/editor-first.log" && fail "the project file was taken for an option"
# The fixture is not as the editor writes it (the editor gives its objects their UUIDs), so the
# editor may ask about unsaved changes; the next start needs this editor gone.
quit_editor_discarding

# --- second start: a file that does not exist leaves the default project -----------------------
start_editor second "$work/projects/missing.tsproj"
wait_for 04-editor is_editor 120 || fail "the editor did not come up after a missing project file"
wait_for_title "Tessary - New Project" || fail "the default project is not the current one"
grep -q "missing.tsproj" "$work/editor-second.log" || fail "the log does not name the missing file"
shot 05-default-project
quit_editor
echo "PASS"
