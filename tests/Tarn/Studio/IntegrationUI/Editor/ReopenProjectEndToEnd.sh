#!/usr/bin/env bash
# A saved project opens as it was saved, as an author meets it on a virtual X server of its own:
# after signing in and File > New, an info panel is stamped and its row clicked, which shows its
# inspector (and gives the project's state machines the built-in "Preset: Fade In/Out"). Ctrl+S
# opens the save dialog, left open five seconds before the path is typed: the "Saved" toast then
# shows. The next start is asked through Ctrl+O for a file that is no project,
# the dialog again left open five seconds: the "Cannot Open Project" toast shows. Ctrl+O then opens
# the saved project, and Ctrl+Q quits at once, asking nothing about unsaved changes. Started once
# more with the project named on its command line, Ctrl+S writes the same bytes again, and Help >
# Keyboard Shortcuts lists the shortcuts, of which typing "undo" leaves the one row of Ctrl+Z.
#
# Usage: ReopenProjectEndToEnd.sh BUILD_DIR. Screenshots go to BUILD_DIR/e2e-reopen-artifacts.
set -euo pipefail

build="$(cd "${1:?build folder}" && pwd)"
artifacts_name=e2e-reopen-artifacts
source "$(dirname "${BASH_SOURCE[0]}")/EndToEndSupport.sh"

saved="$work/projects/panel.tsproj"
broken="$work/projects/broken.tsproj"
printf 'these are notes, not a project\n' >"$broken"

# The mean red and green (0-1) of a region of a screenshot: name x y w h.
tint() {
    "$magick" "$artifacts/$1.png" -crop "${4}x${5}+${2}+${3}" +repage \
        -format '%[fx:mean.r] %[fx:mean.g]\n' info:
}
# A toast of a kind at the bottom right, where the newest toast shows over the status bar's end:
# its green (success) or red (error) background fills the region.
toast_of() {
    local r g
    read -r r g < <(tint "$2" 1150 955 100 40) || return 1
    case "$1" in
        success) above "$(awk -v r="$r" -v g="$g" 'BEGIN { print g - r }')" 0.2 ;;
        error) above "$(awk -v r="$r" -v g="$g" 'BEGIN { print r - g }')" 0.2 ;;
    esac
}
success_toast() { toast_of success "$1"; }
error_toast() { toast_of error "$1"; }
no_toast() { ! toast_of success "$1" && ! toast_of error "$1"; }
now() { echo "${EPOCHREALTIME/,/.}"; }
# Waits until a toast of the kind shows, and checks that it lasts: seen in a screenshot begun at
# least a second after the log line of what it tells (answered_line_at), or else in one taken then.
# A toast lasts three seconds; on a loaded machine a screenshot and its check take a second or
# more, so a fixed second after the first sighting may come after the toast is gone: kind name.
toast_shows() {
    local began seen=""
    for _ in $(seq 60); do
        began="$(now)"
        shot "$2"
        if "${1}_toast" "$2"; then
            seen=1
            break
        fi
        sleep 0.2
    done
    [ -n "$seen" ] || return 1
    awk -v b="$began" -v l="$answered_line_at" 'BEGIN { exit !(b - l >= 1) }' && return 0
    sleep "$(awk -v n="$(now)" -v l="$answered_line_at" 'BEGIN { d = l + 1.2 - n; print (d > 0 ? d : 0) }')"
    shot "$2-later"
    "${1}_toast" "$2-later"
}
# A native file dialog opened by keys and held open as a person who looks around for a while
# does, then answered with a path typed into its location field; waits for the editor's log line
# that names the path (the save's, or the open's refusal), and keeps the time it came in
# answered_line_at. The toast that follows is looked for at once (dialog_closed comes after it:
# a dialog slow to close on a loaded machine could outlast the toast): title seconds path keys...
answered_line_at=0
answer_dialog_late() {
    local title="$1" seconds="$2" path="$3" dialog lines
    shift 3
    local log="$editor_log"
    dialog="$(press_for_window "$title" "$@")"
    [ -n "$dialog" ] || fail "${*} did not open the dialog '$title'"
    sleep "$seconds"
    xdotool windowfocus --sync "$dialog"
    sleep 0.3
    xdotool key ctrl+l; sleep 0.5
    xdotool type --delay 40 "$path"; sleep 0.5
    lines="$(grep -cF -- "$path" "$log" || true)"
    xdotool key Return
    named() { [ "$(grep -cF -- "$path" "$log" || true)" -gt "$lines" ]; }
    local end=$((SECONDS + 30))
    until named; do
        ((SECONDS < end)) || fail "the editor's log does not name $path after the dialog"
        sleep 0.05
    done
    answered_line_at="$(now)"
}
# Waits for the dialog to close and gives the keyboard back to the editor: title.
dialog_closed() {
    window_gone "$1" 20 || true
    focus_editor
}

# --- a project with an info panel, its inspector shown -------------------------------------------
sign_in first
new_project
xdotool mousemove 640 500; sleep 0.3
shot 03-before-stamping
key k
stamping() { differs 03-before-stamping "$1" 0 130 250 70 300; }
wait_for 03-stamping stamping || fail "K did not turn the panel-stamping mode on"
xdotool mousemove 705 525; sleep 0.4; xdotool mousemove 700 520; sleep 0.4
xdotool mousedown 1; sleep 0.1; xdotool mouseup 1
placed() { differs 03-stamping "$1" 0 430 250 120 500; }
wait_for 04-placed placed || fail "a click in the panel-stamping mode placed no panel"
xdotool mousemove 640 500
key k
sleep 0.5
shot 05-before-select
click 140 465
inspector_shown() { differs 05-before-select "$1" 1030 60 250 700 3000; }
wait_for 05-selected inspector_shown || fail "clicking the panel's row did not show its inspector"
xdotool mousemove 640 500; sleep 1
wait_for 05-no-toast no_toast 30 || fail "a toast still shows before the save"

# --- Ctrl+S, the dialog open for five seconds: "Saved" shows afterwards ---------------------------
answer_dialog_late 'Save Project As' 5 "$saved" ctrl s
wait_until 30 test -s "$saved" || fail "the project was not saved"
toast_shows success 06-saved || fail "no \"Saved\" toast after the save dialog was open five seconds"
dialog_closed 'Save Project As'
python3 - "$saved" <<'PY' || fail "the saved project does not hold the panel and the preset machine"
import json, sys
value = json.load(open(sys.argv[1], encoding="utf-8"))
panels = [i for s in value["stages"] for l in s["layers"] for i in l.get("items", [])
          if i.get("type") == "InfoPanelARItem"]
assert len(panels) == 1, len(panels)
ar = [a for a in value["appendices"] if a["type"] == "AppendixARProject"][0]
assert "Preset: Fade In/Out" in [m["name"] for m in ar["fsm"]["FSMs"]], ar["fsm"]
PY
cp "$saved" "$work/first-save.tsproj"
quit_editor
kill -0 "$editor_pid" 2>/dev/null && fail "the editor did not quit after saving"

# --- the next start: a file that is no project, then the saved project, and Ctrl+Q ----------------
start_editor second
wait_for 07-restored is_editor 120 || fail "the stored session was not restored"
wait_for 07-no-toast no_toast 30 || fail "a toast still shows before the open dialog"
answer_dialog_late 'Open Project' 5 "$broken" ctrl o
toast_shows error 08-cannot-open \
    || fail "no \"Cannot Open Project\" toast after the open dialog was open five seconds"
dialog_closed 'Open Project'
open_project_file "$saved"
shot 09-opened
quit_editor
if kill -0 "$editor_pid" 2>/dev/null; then
    fail "Ctrl+Q on the project just opened did not quit (after-quit.png: it asks about unsaved changes)"
fi
cmp -s "$saved" "$work/first-save.tsproj" || fail "opening and quitting changed the file"

# --- opened from the command line, Ctrl+S writes the same bytes -------------------------------
start_editor third "$saved"
wait_for 10-opened is_editor 120 || fail "the editor did not start with the project"
log="$work/editor-third.log"
wait_until 60 grep -q "Loader::InflateProject() -> $saved" "$log" || fail "the project named on the command line was not opened"
sleep 1
xdotool mousemove 640 500; sleep 0.3
key ctrl s
wait_until 30 grep -q "Saver::Save() -> $saved" "$log" || fail "Ctrl+S did not save the opened project"
cmp -s "$saved" "$work/first-save.tsproj" || fail "saved again unchanged, the project file differs"

# --- Help > Keyboard Shortcuts, searched --------------------------------------------------------
# Help, the last menu of the bar (the account here has no Sync menu); its two entries change
# fewer pixels than open_menu waits for.
wait_for 11-before-help no_toast 30 || true
click 518 16
help_open() { differs 11-before-help "$1" 488 40 200 80 600; }
wait_for 11-help help_open 30 || fail "the Help menu did not open"
click 550 79
# The list over the middle of the window, its rows one below the other.
list_shown() { differs 11-before-help "$1" 420 300 440 400 20000; }
wait_for 12-shortcuts list_shown 30 || fail "Help > Keyboard Shortcuts did not show the list"
type_text "undo"
# One row left: the rows below the first are plain.
one_row() { differs 12-shortcuts "$1" 420 300 440 400 5000 && ! above "$(spread "$1" 420 420 440 260)" 0.03; }
wait_for 13-undo one_row 30 || fail "typing \"undo\" did not leave one row of the list"
# Confirm, below the list, closes it.
click 640 713
list_gone() { alike 11-before-help "$1" 420 300 440 400 3000; }
wait_for 14-closed list_gone 30 || fail "Confirm did not close the list"
quit_editor
kill -0 "$editor_pid" 2>/dev/null && fail "the editor did not quit"
echo "PASS: a saved project opens unchanged and quits without asking; toasts after file dialogs show; the shortcuts list is searched"
