# Shared steps of the editor's end-to-end scripts (sourced, never run): a virtual X server of its
# own (1280 x 1024), the local content server and its account made as scripts/run makes them, the
# editor's start, screenshots and their measures, pointer and key helpers that click and type as a
# person does, and the checks of the sign-in form and the editor frame. The sourcing script sets
# `build` (the build folder) first, and `e2e_server=0` when scripts/run is to start the content
# server itself (the home folder is then left without an account).
editor="$build/src/Tarn/Studio/IntegrationUI/tessary"
server="$build/src/Server/tessary-server"
artifacts="$build/${artifacts_name:-e2e-artifacts}"
magick=/usr/bin/convert   # ImageMagick's own, whatever else PATH holds
# One thread per ImageMagick run: the crops measured are small, and its thread pool on a machine
# busy with the editor (and with other tests) takes longer to start than the work it shares.
export MAGICK_THREAD_LIMIT=1
for tool in Xvfb xdotool xwininfo import /usr/bin/compare "$magick" "$editor" "$server"; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done
rm -rf "$artifacts"
mkdir -p "$artifacts"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # What this shell started and has not ended 10 s after the signal is ended outright: a
    # script that failed ends with its failure, not at the test's time-out (one waited here for
    # nine minutes after a failed step). Only the shell's own jobs still running are looked at:
    # the number of a program that ended may already be another process's.
    local pid running=()
    for _ in $(seq 50); do
        running=($(jobs -pr))
        [ "${#running[@]}" -eq 0 ] && break
        sleep 0.2
    done
    for pid in "${running[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    import -window root "$artifacts/failure.png" 2>/dev/null || true
    cp "$work"/*.log "$artifacts/" 2>/dev/null || true
    exit 1
}

# --- the X server ------------------------------------------------------------------------
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)/OwnDisplay.sh"
own_display "$work" || fail "the X server did not start"
pids+=("$own_display_pid")

# --- the content server and its account, as scripts/run starts them ----------------------
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME" "$work/projects"
server_program="$server"
source "$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../../.." && pwd)/scripts/local-server.sh"
if [ "${e2e_server:-1}" = 1 ]; then
    make_local_account >"$work/account.log" || fail "the local account was not made"
    start_local_server "$work/server.log"
    pids+=("$server_pid")
    address="$server_address"
    [ -n "$address" ] || fail "the content server did not start"
    # The account as a person reads it from what scripts/run printed (or from its file).
    email="$(sed -n 1p "$server_account")"
    password="$(sed -n 2p "$server_account")"
fi

# --- helpers ------------------------------------------------------------------------------
editor_pid=""
editor_log=""
# Starts the editor in the work folder, its log named after the first argument and the others
# given to it: name [arguments...].
start_editor() {
    local name="$1"
    shift
    editor_log="$work/editor-$name.log"
    (cd "$work" && TESSARY_SERVER="$address" TESSARY_HEADLESS=1 exec "$editor" "$@" >"$work/editor-$name.log" 2>&1) &
    editor_pid=$!
    pids+=("$editor_pid")
}
shot() { import -window root "$artifacts/$1.png"; }
# Every ImageMagick run costs a good tenth of a second of start-up, several times that on a busy
# machine: a check reads what it needs of a screenshot in one run.
# Measures of regions of a screenshot, one a line: name, then "mean x y w h" (mean brightness,
# 0-1) or "spread x y w h" (standard deviation of the brightness: text and lines against a plain
# fill) for each region.
measures() {
    local name="$1" m kind x y w h format args=()
    shift
    for m in "$@"; do
        read -r kind x y w h <<<"$m"
        case "$kind" in
            mean) format='%[fx:mean]\n' ;;
            spread) format='%[fx:standard_deviation]\n' ;;
            *) echo "measures: unknown measure $kind" >&2; return 1 ;;
        esac
        args+=('(' +clone -crop "${w}x${h}+${x}+${y}" +repage -format "$format" -write info: +delete ')')
    done
    "$magick" "$artifacts/$name.png" -colorspace Gray "${args[@]}" null:
}
# Mean brightness (0-1) of a region of a screenshot: name x y width height.
mean() { measures "$1" "mean $2 $3 $4 $5"; }
# Standard deviation (0-1) of a region: name x y width height.
spread() { measures "$1" "spread $2 $3 $4 $5"; }
above() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }
# Clicks and key presses as a person makes them, taking turns: a press held about a tenth of a
# second, then a press and release sent back to back (a quick tap, or any tap within one slow
# frame). Each reaches the editor once, whatever its frames take. A person's hand rests a moment
# after each; what the editor then shows is waited for where a step needs it.
presses=0
click() {
    xdotool mousemove "$1" "$2"; sleep 0.2
    if (( presses++ % 2 == 0 )); then
        xdotool mousedown 1; sleep 0.1; xdotool mouseup 1
    else
        xdotool click 1
    fi
    sleep 0.3
}
key() {
    local keys=("$@") chord
    chord="$(IFS=+; echo "${keys[*]}")"
    if (( presses++ % 2 == 0 )); then
        for k in "${keys[@]}"; do xdotool keydown "$k"; done
        sleep 0.08
        for ((i = ${#keys[@]} - 1; i >= 0; i--)); do xdotool keyup "${keys[$i]}"; done
    else
        xdotool key --delay 0 "$chord"
    fi
    sleep 0.3
}
# The status bar's text read off a screenshot by OCR, a decimal comma taken for a point (and
# said on the standard error, for the log): name [width read from the bar's left end, 1000
# pixels by default].
status_bar_text() {
    local text
    "$magick" "$artifacts/$1.png" -crop "${2:-1000}x26+0+996" +repage -colorspace Gray -negate \
        -resize 300% "$work/status.png"
    text="$(tesseract "$work/status.png" - --psm 7 2>/dev/null | tr -d '\n' | tr ',' '.')"
    echo "status bar: $text" >&2
    printf '%s' "$text"
}
# Types a text at an ordinary speed (about seven keys a second).
type_text() { xdotool type --delay 140 "$1"; sleep 0.3; }
# Opens a menu of the menu bar: clicks its title once and waits until the menu shows below it
# (the region under the title changes), as slow frames may take a while.
open_menu() {
    local x="$1"
    shot menu-before
    click "$x" 16
    # The shortest menu (Asset, two entries) changes about 2,400 pixels of the region.
    menu_open() { differs menu-before "$1" $((x - 30)) 40 200 280 1500; }
    wait_for menu-after menu_open 30 && sleep 0.5
}
# Waits until a command succeeds (a log line written, a file changed, a window shown), trying it
# five times a second for up to the seconds given: seconds command [arguments...].
wait_until() {
    local limit="$1"
    shift
    local end=$((SECONDS + limit))
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.2
    done
}
# Whether a region of two screenshots differs in more pixels than given: a b x y w h pixels.
differs() {
    local n
    n="$(region_diff "$1" "$2" "$3" "$4" "$5" "$6")"
    [[ "$n" =~ ^[0-9]+$ ]] && [ "$n" -gt "$7" ]
}
# Whether it differs in fewer pixels than given: a b x y w h pixels.
alike() {
    local n
    n="$(region_diff "$1" "$2" "$3" "$4" "$5" "$6")"
    [[ "$n" =~ ^[0-9]+$ ]] && [ "$n" -lt "$7" ]
}
# Whether a field, cut from a screenshot into the work folder by the function given, differs from
# a cut kept before and looks as in the screenshot before it (a slow editor may draw a frame with
# part of what was typed): cut reference name.
settled_change() {
    "$1" "$3"
    if ! same_field "$2" "$3" && [ -f "$work/$3-last.png" ] && same_field "$3-last" "$3"; then
        return 0
    fi
    cp "$work/$3.png" "$work/$3-last.png"
    return 1
}
# Waits until a screenshot satisfies a check function: name check [tries]. It looks about three
# times a second, at least the number of tries given and for at least half a second per try.
wait_for() {
    local name="$1" check="$2" tries="${3:-60}" n=0
    local end=$((SECONDS + (tries + 1) / 2))
    while true; do
        shot "$name"
        if "$check" "$name"; then return 0; fi
        ((++n < tries || SECONDS < end)) || return 1
        sleep 0.3
    done
}
# Waits until a region of the screen stops changing (an animation ended, a slow frame came): two
# screenshots in a row, a third of a second apart, differ in fewer than 50 pixels there. The last
# is kept under the name: name x y w h [tries].
wait_still() {
    local name="$1" x="$2" y="$3" w="$4" h="$5"
    shot "$name-before"
    still() {
        alike "$name-before" "$1" "$x" "$y" "$w" "$h" 50 || {
            cp "$artifacts/$1.png" "$artifacts/$name-before.png"
            false
        }
    }
    wait_for "$name" still "${6:-30}"
}
# The sign-in form alone: the form's texts and fields in the middle, over the plain landing
# background (no menu bar texts, no panels).
is_sign_in() {
    local v
    read -r -d '' -a v < <(measures "$1" "spread 460 380 360 300" "spread 0 0 1280 30" \
        "spread 0 60 250 260") || true
    [ "${#v[@]}" -eq 3 ] && above "${v[0]}" 0.05 && ! above "${v[1]}" 0.035 && ! above "${v[2]}" 0.035
}
# The editor frame: menu bar (with its texts), status bar, the left and bottom panels, the tool
# bar above the view, and the view drawn, however dark: it stays black for the first frames
# while the panels already show, and a menu opened then was taken for the view appearing.
is_editor() {
    local v
    read -r -d '' -a v < <(measures "$1" "mean 0 0 1280 30" "spread 0 0 600 30" \
        "mean 0 994 1280 30" "spread 0 60 250 260" "spread 260 760 370 40" \
        "spread 260 34 500 30" "mean 300 100 400 200") || true
    [ "${#v[@]}" -eq 7 ] && above "${v[0]}" 0.15 && above "${v[1]}" 0.03 && above "${v[2]}" 0.05 \
        && above "${v[3]}" 0.05 && above "${v[4]}" 0.03 && above "${v[5]}" 0.03 \
        && above "${v[6]}" 0.005
}

# Starts the editor (log name), then signs in as sign_in_started does.
sign_in() {
    start_editor "$1"
    sign_in_started
}

# Waits for the sign-in form alone of the editor just started and signs in with the keyboard
# until the editor frame shows. A sign-in that the server did not answer within the editor's own
# time-out ("Server does not respond", the form kept filled in) is tried once more with the form's
# "Sign in" button, as a person does, and said so: on a machine busy beyond what the script's
# neighbours leave, a password's hash alone may take longer than that.
sign_in_started() {
    wait_for 01-sign-in is_sign_in 120 || fail "the sign-in form did not appear alone"
    click 640 483
    type_text "$email"
    click 640 551
    type_text "$password"
    # (The editor's log, as start_editor names it; none, and no second try, when another program
    # started the editor.)
    unanswered_lines() {
        local n=""
        [ -z "$editor_log" ] || n="$(grep -c "Server does not respond" "$editor_log" 2>/dev/null || true)"
        echo "${n:-0}"
    }
    local unanswered
    unanswered="$(unanswered_lines)"
    key Return
    not_answered() { [ "$(unanswered_lines)" -gt "$unanswered" ]; }
    signed_in_or_not_answered() { is_editor "$1" || not_answered; }
    wait_for 02-editor signed_in_or_not_answered 60 \
        || fail "the editor frame did not appear after signing in"
    is_editor 02-editor && return 0
    echo "the server did not answer the sign-in in time; signing in again" >&2
    click 640 618
    wait_for 02-editor is_editor 60 || fail "the editor frame did not appear after signing in again"
}

# The id of the first shown window with the title, looking four times a second for half a second
# per try; empty when none showed: title tries.
find_window() {
    local window=""
    for _ in $(seq $(($2 * 2))); do
        window="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)"
        [ -n "$window" ] && break
        sleep 0.25
    done
    echo "$window"
}
# Waits until no window with the title shows any more, for up to the seconds given: title seconds.
# Presses at a point, moves in small steps (leaving the tab's panel area upwards first, as a hand
# does when it pulls a tab away; downwards with a fifth argument of 20) to another one and holds
# there: x y x2 y2 [step].
drag_to() {
    local x="$1" y="$2" tx="$3" ty="$4" dy="${5:--20}" i
    xdotool mousemove "$x" "$y"; sleep 0.3
    xdotool mousedown 1; sleep 0.3
    for i in 1 2 3 4; do xdotool mousemove "$x" $((y + i * dy)); sleep 0.1; done
    local sx="$x" sy=$((y + 4 * dy))
    for i in $(seq 1 12); do
        xdotool mousemove $((sx + (tx - sx) * i / 12)) $((sy + (ty - sy) * i / 12)); sleep 0.1
    done
    sleep 0.8
}
release() { xdotool mouseup 1; sleep 0.3; }
# "Move to New Window" from the context menu of Table's tab (the left region's second tab, its
# menu at the pointer with that one item); waits until Table's window of its own shows.
table_into_own_window() {
    xdotool mousemove 120 46; sleep 0.3
    shot 03-before-tab-menu
    xdotool click 3; sleep 0.3
    tab_menu_open() { differs 03-before-tab-menu "$1" 120 46 100 30 200; }
    wait_for 04-tab-menu tab_menu_open 20 || fail "right-clicking Table's tab opened no menu (04-tab-menu.png)"
    click 160 58
    table_window() { [ -n "$(geometry Table || true)" ]; }
    wait_until 30 table_window || fail "\"Move to New Window\" made no window of its own"
}
# The id of the first mapped window whose title starts with the text (empty when none).
window_id() {
    xwininfo -root -tree | awk -v t="\"$1" 'index($0, t) && !/unmapped/ { print $1; exit }'
}
# The geometry of the first mapped window whose title starts with the text: "x y width height".
geometry() {
    local id
    id="$(window_id "$1")"
    [ -n "$id" ] || return 1
    xwininfo -id "$id" | awk '/Map State:/ {m=$3} /Absolute upper-left X/ {x=$4}
        /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
        END {if (m == "IsViewable") print x, y, w, h; else exit 1}'
}
no_window() { ! xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
window_gone() { wait_until "$2" no_window "$1"; }

# File > New: the default project becomes the current one. Waits until the File menu has closed
# (its edge over the view no longer shows, whether the view or a prompt dimming it shows there),
# which the editor does as it takes the entry.
new_project() {
    open_menu 96 || fail "the File menu did not open"
    click 90 50
    menu_closed() { differs menu-after "$1" 258 45 14 280 200; }
    wait_for menu-closed menu_closed || fail "File > New did not close the File menu"
    sleep 0.5
}

# File > Import > GeoJSON > the project's stage > its POI layer, and the file's path typed into
# the file chooser: path.
import_geojson_into_poi_layer() {
    open_menu 96 || fail "the File menu did not open"
    click 95 243
    sleep 0.5
    click 304 272
    sleep 0.5
    click 389 272
    sleep 0.5
    xdotool mousemove 480 272; sleep 0.3
    click 480 446
    choose_path 'Import GeoJSON' "$1"
}

# The top view over the whole view area (Ctrl+2), with the shape tool chosen: the view's upper
# part shows the top view's light ground (the perspective view's is dark), and the tool bar the
# shape tool's button lit. "P" switches the tool on and off, so it is pressed only when the tool
# bar does not show the tool chosen already (it stays chosen after a room is drawn).
shape_tool_in_top_view() {
    xdotool mousemove 640 500
    key ctrl 2
    top_view() { above "$(mean "$1" 300 150 300 120)" 0.2; }
    wait_for top-view top_view 30 || fail "Ctrl+2 did not show the top view"
    shape_mode() { above "$(mean "$1" 455 37 20 20)" 0.2; }
    shape_mode top-view && return 0
    key p
    wait_for shape-tool shape_mode 30 || fail "P did not choose the shape tool"
}

# Clicks the corners ("x y" each) in turn, the pointer brought in from beside each one.
click_corners() {
    local corner x y
    for corner in "$@"; do
        read -r x y <<<"$corner"
        xdotool mousemove $((x + 3)) $((y + 3)); sleep 0.4
        xdotool mousemove "$x" "$y"; sleep 0.4
        click "$x" "$y"
    done
    sleep 0.5
}

# Gives the keyboard back to the editor's window once a dialog of its own closed: without a
# window manager the focus stays nowhere, and keys typed next would reach no window of the
# editor (a window manager hands it back to the main window, as a person expects).
focus_editor() {
    local window
    window="$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Tessary[^"]*".*/\1/p' | head -n1)"
    [ -n "$window" ] && xdotool windowfocus --sync "$window" 2>/dev/null || true
}

# Ctrl+Q, then waits for the editor to end and keeps its logs with the screenshots. An editor
# still running after half a minute, or asking about unsaved changes (its prompt over the middle
# of its window, seen twice in a row), is said so and ends with the script; so is one that showed
# the sign-in form (signed out, as when its server stopped), which takes no Ctrl+Q, after five
# seconds.
quit_editor() {
    xdotool mousemove 640 500
    shot before-quit
    local limit=30
    is_sign_in before-quit && limit=5
    key ctrl q
    local end=$((SECONDS + limit)) n=0 asked=0 window
    while kill -0 "$editor_pid" 2>/dev/null && ((SECONDS < end)); do
        if ((++n % 5 == 0)); then
            window="$(xdotool search --onlyvisible --pid "$editor_pid" 2>/dev/null | head -n1 || true)"
            if [ -n "$window" ] && shot after-quit \
                    && differs before-quit after-quit 400 460 480 100 3000; then
                ((++asked < 2)) || break
            else
                asked=0
            fi
        fi
        sleep 0.2
    done
    cp "$work"/*.log "$artifacts/" 2>/dev/null || true
    if kill -0 "$editor_pid" 2>/dev/null; then
        if ((asked >= 2)); then
            echo "note: the editor asks about unsaved changes after Ctrl+Q (after-quit.png)" >&2
        else
            echo "note: the editor was still running $limit s after Ctrl+Q" >&2
            import -window root "$artifacts/after-quit.png" 2>/dev/null || true
        fi
    fi
    return 0
}

# Ctrl+Q as quit_editor does, and when the editor asks about unsaved changes, Don't Save (the
# middle of the prompt's three buttons), as a person does who only looked at a project; waits until
# the editor has ended, and says so when it has not. Only one editor at a time runs on a settings
# folder, so a script that starts the editor again needs the first one gone.
quit_editor_discarding() {
    quit_editor
    if kill -0 "$editor_pid" 2>/dev/null; then
        click 640 550
        for _ in $(seq 100); do kill -0 "$editor_pid" 2>/dev/null || break; sleep 0.2; done
    fi
    kill -0 "$editor_pid" 2>/dev/null && fail "the editor did not end after Ctrl+Q and Don't Save"
    return 0
}

# Presses the keys once over the view and prints the id of the window with the title that it
# opens (empty when none came): title keys...
press_for_window() {
    local title="$1"
    shift
    xdotool mousemove 640 500
    key "$@" >/dev/null
    find_window "$title" 60
}

# Ctrl+S on a project never saved: types the path into the save dialog and waits for the file.
save_project_as() {
    local path="$1"
    local dialog
    dialog="$(press_for_window 'Save Project As' ctrl s)"
    [ -n "$dialog" ] || fail "Ctrl+S on a new project did not open the save dialog"
    xdotool mousemove 500 300
    xdotool windowfocus --sync "$dialog"
    sleep 0.5
    shot save-dialog
    local place
    place="$(geometry 'Save Project As' || true)"
    xdotool type --delay 20 "$path"; sleep 0.3
    xdotool key Return
    wait_until 30 test -s "$path" || fail "the project was not saved"
    # The dialog may still show for a while on a loaded machine, over what is clicked next (past
    # 20 s in a sanitizer build at load 30): waited for, as a person waits for it to go.
    window_gone 'Save Project As' 60 || true
    # Once it is gone its picture stays on the screen until the editor draws its next frame there,
    # and a light dialog over the view passes for the top view's light ground: the editor is
    # waited for until it has drawn over most of where the dialog was.
    local x y w h
    read -r x y w h <<<"$place"
    if [ -n "${h:-}" ]; then
        redrawn() { differs save-dialog "$1" "$x" "$y" "$w" "$h" $((w * h / 4)); }
        wait_for save-redrawn redrawn 30 || true
    fi
    focus_editor
}

# Pixels that differ between two screenshots in a region: a b x y w h.
region_diff() {
    local n region="[$5x$6+$3+$4]"
    n="$(/usr/bin/compare -metric AE -fuzz 8% "$artifacts/$1.png$region" "$artifacts/$2.png$region" \
            null: 2>&1 || true)"
    echo "${n%% *}"
}

# Whether two crops kept in the work folder are alike (fewer than 20 pixels differ): a b.
same_field() {
    local d
    d="$(/usr/bin/compare -metric AE -fuzz 8% "$work/$1.png" "$work/$2.png" null: 2>&1 || true)"
    d="${d%% *}"
    [[ "$d" =~ ^[0-9]+$ ]] && [ "$d" -lt 20 ]
}


# A path typed into the location field of the file chooser with the title, once it shows; the
# keyboard is given back to the editor's window afterwards: title path.
choose_path() {
    local dialog
    dialog="$(find_window "$1" 60)"
    [ -n "$dialog" ] || fail "the file chooser \"$1\" did not open"
    xdotool windowfocus --sync "$dialog"
    sleep 0.5
    xdotool key ctrl+l; sleep 0.5
    xdotool type --delay 40 "$2"; sleep 0.5
    xdotool key Return
    window_gone "$1" 60 || true
    focus_editor
}

# Ctrl+O, the path typed into the open dialog, and a wait until the window's title names the
# file: path. The keyboard is given back to the editor's window afterwards.
open_project_file() {
    local path="$1" dialog title=""
    local expected="Tessary - ${path##*/}"
    dialog="$(press_for_window 'Open Project' ctrl o)"
    [ -n "$dialog" ] || fail "Ctrl+O did not open the open dialog"
    xdotool windowfocus --sync "$dialog"
    sleep 0.5
    # The location field first: typed into the file list, the leading "/" opens it and swallows
    # what follows.
    xdotool key ctrl+l; sleep 0.5
    xdotool type --delay 40 "$path"; sleep 0.5
    xdotool key Return
    for _ in $(seq 150); do
        title="$(xwininfo -root -tree | sed -n 's/^ *0x[0-9a-f]* "\(Tessary[^"]*\)".*/\1/p' | head -n1)"
        [ "$title" = "$expected" ] && break
        sleep 0.2
    done
    [ "$title" = "$expected" ] || fail "${path##*/} did not open (title '$title')"
    window_gone 'Open Project' 60 || true
    local window
    window="$(xwininfo -root -tree | sed -n "s/^ *\(0x[0-9a-f]*\) \"$expected\".*/\1/p" | head -n1)"
    [ -n "$window" ] || fail "no editor window"
    xdotool windowfocus --sync "$window" || true
}

# File > Quit (below Merge Project... and Export), then waits for the editor to end and keeps its
# logs with the screenshots.
quit_from_menu() {
    open_menu 96 || fail "the File menu did not open"
    click 88 346
    for _ in $(seq 150); do kill -0 "$editor_pid" 2>/dev/null || break; sleep 0.2; done
    kill -0 "$editor_pid" 2>/dev/null && fail "File > Quit did not end the editor"
    cp "$work"/*.log "$artifacts/" 2>/dev/null || true
}

# The last line of a save in the editor's log: the project could not be written, or the download
# list beside it was written (or needs nothing, or could not be written). The project's own line
# comes before the download list is written, so a script that reads the list waits for this one.
save_end='Saver::Save\(\) -> file cannot be written|DownloadListSaver::Save\(\) -> (no assets found|cannot write|project is not saved|.*\.download\.asset$)'

# File > Save, waiting until the editor's log (the file given) reports one save more, ended.
save_from_menu() {
    local log="$1" before
    before="$(grep -cE "$save_end" "$log" || true)"
    xdotool mousemove 640 500; sleep 0.3
    open_menu 96 || fail "the File menu did not open"
    click 90 170
    for _ in $(seq 150); do
        [ "$(grep -cE "$save_end" "$log" || true)" -gt "$before" ] && return 0
        sleep 0.2
    done
    fail "File > Save did not save"
}

# Drags with the left button from (x1, y1) to (x2, y2) in six steps, as a hand moves.
drag() {
    xdotool mousemove "$1" "$2"; sleep 0.3; xdotool mousedown 1; sleep 0.3
    for s in 1 2 3 4 5 6; do
        xdotool mousemove $(( $1 + ($3 - $1) * s / 6 )) $(( $2 + ($4 - $2) * s / 6 )); sleep 0.15
    done
    sleep 0.5; xdotool mouseup 1; sleep 0.8
}

# Drags an asset from the asset browser as drag does, and lets go once its label shows beside the
# pointer and has followed the hand a few pixels aside and back (a slow editor draws the drag, and
# the view that takes the drop, frames later than the hand moves): x1 y1 x2 y2.
drag_asset() {
    local x="$3" y="$4"
    shot drag-before
    xdotool mousemove "$1" "$2"; sleep 0.3; xdotool mousedown 1; sleep 0.3
    for s in 1 2 3 4 5 6; do
        xdotool mousemove $(( $1 + ($3 - $1) * s / 6 )) $(( $2 + ($4 - $2) * s / 6 )); sleep 0.15
    done
    # The label below and right of the pointer.
    label_shown() { differs drag-before "$1" "$x" $((y + 4)) 160 40 100; }
    wait_for drag-shown label_shown 20 || true
    xdotool mousemove $((x + 4)) $((y + 3))
    label_aside() { differs drag-shown "$1" "$x" $((y + 4)) 164 43 20; }
    wait_for drag-aside label_aside 10 || true
    xdotool mousemove "$x" "$y"
    label_back() { differs drag-aside "$1" "$x" $((y + 4)) 164 43 20; }
    wait_for drag-back label_back 10 || true
    sleep 0.3; xdotool mouseup 1; sleep 0.5
}

# Writes a GLB of one triangle (three positions, no indices) to the given path.
write_triangle_glb() {
    python3 - "$1" <<'PY'
import json, struct, sys
pos = struct.pack('<9f', 0, 0, 0, 1, 0, 0, 0, 0, 1)
gltf = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}], "buffers": [{"byteLength": 36}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                       "min": [0, 0, 0], "max": [1, 0, 1]}]}
j = json.dumps(gltf).encode(); j += b' ' * ((4 - len(j) % 4) % 4)
data = struct.pack('<III', 0x46546C67, 2, 12 + 8 + len(j) + 8 + len(pos)) + struct.pack('<II', len(j), 0x4E4F534A) + j \
    + struct.pack('<II', len(pos), 0x004E4942) + pos
open(sys.argv[1], 'wb').write(data)
PY
}

# Writes a GLB of an unlit box two metres wide, every face painted by a picture in a file of its
# own beside it (an external image URI), and that picture, magenta: glb png.
write_textured_glb() {
    python3 - "$1" "$2" <<'PY'
import json, os, struct, sys, zlib
glb, png = sys.argv[1], sys.argv[2]
# The picture: 8 x 8 magenta pixels.
raw = b''.join(b'\0' + b'\xff\x00\xff' * 8 for _ in range(8))
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
open(png, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 8, 8, 8, 2, 0, 0, 0))
                      + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
# Six faces of four corners each, with their own texture coordinates.
faces = [((1, 0, -1), (1, 2, -1), (1, 2, 1), (1, 0, 1)), ((-1, 0, 1), (-1, 2, 1), (-1, 2, -1), (-1, 0, -1)),
         ((-1, 2, -1), (-1, 2, 1), (1, 2, 1), (1, 2, -1)), ((-1, 0, 1), (-1, 0, -1), (1, 0, -1), (1, 0, 1)),
         ((-1, 0, 1), (1, 0, 1), (1, 2, 1), (-1, 2, 1)), ((1, 0, -1), (-1, 0, -1), (-1, 2, -1), (1, 2, -1))]
pos = b''.join(struct.pack('<3f', *p) for f in faces for p in f)
uv = struct.pack('<8f', 0, 1, 0, 0, 1, 0, 1, 1) * 6
idx = [i + 4 * f for f in range(6) for i in (0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2)]
ind = struct.pack('<%dH' % len(idx), *idx)
ind += b'\0' * ((4 - len(ind) % 4) % 4)
body = pos + uv + ind
gltf = {"asset": {"version": "2.0"}, "extensionsUsed": ["KHR_materials_unlit"], "scene": 0,
        "scenes": [{"nodes": [0]}], "nodes": [{"name": "house", "mesh": 0}],
        "images": [{"uri": os.path.basename(png)}], "samplers": [{}], "textures": [{"source": 0, "sampler": 0}],
        "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}},
                       "extensions": {"KHR_materials_unlit": {}}}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2,
                                    "material": 0}]}],
        "buffers": [{"byteLength": len(body)}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": len(pos), "target": 34962},
                        {"buffer": 0, "byteOffset": len(pos), "byteLength": len(uv), "target": 34962},
                        {"buffer": 0, "byteOffset": len(pos) + len(uv), "byteLength": len(idx) * 2,
                         "target": 34963}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 24, "type": "VEC3",
                       "min": [-1, 0, -1], "max": [1, 2, 1]},
                      {"bufferView": 1, "componentType": 5126, "count": 24, "type": "VEC2"},
                      {"bufferView": 2, "componentType": 5123, "count": len(idx), "type": "SCALAR"}]}
j = json.dumps(gltf).encode(); j += b' ' * ((4 - len(j) % 4) % 4)
open(glb, 'wb').write(struct.pack('<III', 0x46546C67, 2, 12 + 8 + len(j) + 8 + len(body))
                      + struct.pack('<II', len(j), 0x4E4F534A) + j
                      + struct.pack('<II', len(body), 0x004E4942) + body)
PY
}

# The share (0-1) of the pixels of a region of a screenshot painted magenta, as the picture of
# write_textured_glb: name x y width height.
magenta_share() { plan share "$artifacts/$1.png" "$2" "$3" "$4" "$5" 'r > 0.6 and b > 0.6 and g < 0.35'; }

# Writes a GLB of an unlit box to the given path: red, two metres wide and two high, standing on
# the ground around the origin, unless its corners (x0 x1 y0 y1 z0 z1 of its own frame) and its
# colour ("r,g,b", 0-1) are given: path [x0 x1 y0 y1 z0 z1 [colour]].
write_red_box_glb() {
    python3 - "$@" <<'PY'
import json, struct, sys
bounds = [float(v) for v in sys.argv[2:8]] if len(sys.argv) >= 8 else [-1, 1, 0, 2, -1, 1]
colour = [float(v) for v in sys.argv[8].split(",")] if len(sys.argv) >= 9 else [1, 0, 0]
x0, x1, y0, y1, z0, z1 = bounds
c = [(x, y, z) for x in (x0, x1) for y in (y0, y1) for z in (z0, z1)]
faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
idx = [i for a, b, cc, d in faces for i in (a, b, cc, a, cc, d)] + [i for a, b, cc, d in faces for i in (a, cc, b, a, d, cc)]
pos = struct.pack('<24f', *[v for p in c for v in p])
ind = struct.pack('<%dH' % len(idx), *idx)
ind += b'\0' * ((4 - len(ind) % 4) % 4)
gltf = {"asset": {"version": "2.0"}, "extensionsUsed": ["KHR_materials_unlit"], "scene": 0,
        "scenes": [{"nodes": [0]}], "nodes": [{"name": "box", "mesh": 0}],
        "materials": [{"pbrMetallicRoughness": {"baseColorFactor": colour + [1]},
                       "extensions": {"KHR_materials_unlit": {}}}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
        "buffers": [{"byteLength": len(pos) + len(ind)}],
        "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": len(pos), "target": 34962},
                        {"buffer": 0, "byteOffset": len(pos), "byteLength": len(idx) * 2, "target": 34963}],
        "accessors": [{"bufferView": 0, "componentType": 5126, "count": 8, "type": "VEC3",
                       "min": [x0, y0, z0], "max": [x1, y1, z1]},
                      {"bufferView": 1, "componentType": 5123, "count": len(idx), "type": "SCALAR"}]}
j = json.dumps(gltf).encode(); j += b' ' * ((4 - len(j) % 4) % 4)
body = pos + ind
data = struct.pack('<III', 0x46546C67, 2, 12 + 8 + len(j) + 8 + len(body)) + struct.pack('<II', len(j), 0x4E4F534A) + j \
    + struct.pack('<II', len(body), 0x004E4942) + body
open(sys.argv[1], 'wb').write(data)
PY
}

# How red a region around a place of the last screenshot taken under the name is: the share of
# its pixels whose red stands well above their green and blue: name x y [size].
redness() {
    local size="${4:-120}"
    plan share "$artifacts/$1.png" $(($2 - size / 2)) $(($3 - size / 2)) "$size" "$size" \
        'r > 0.5 and g < 0.3 and b < 0.3'
}

# Asset > Import Asset File(s) from the Asset menu at x, the path typed into the dialog's location
# field; waits until the dialog is gone: x path.
import_asset_file() {
    local x="$1" path="$2" dialog
    open_menu "$x" || fail "the Asset menu did not open"
    click $((x + 16)) 50
    dialog="$(find_window 'Import Assets' 20)"
    [ -n "$dialog" ] || fail "Asset > Import Asset File(s) did not open the import dialog"
    xdotool windowfocus --sync "$dialog"
    sleep 0.5
    xdotool key ctrl+l; sleep 0.5
    type_text "$path"
    xdotool key Return
    window_gone 'Import Assets' 60 || true
    focus_editor
}

# A drag as a hand makes it, for the views: the pointer rests where it takes hold, the button is
# held, the pointer moves there in ordinary steps (20 by default) and rests before letting go. A
# key given (ctrl, space) is held from before the press until after the release:
# x1 y1 x2 y2 [steps] [key].
hand_drag() {
    local steps="${5:-20}" held="${6:-}"
    xdotool mousemove $(($1 + 4)) $(($2 + 3)); sleep 0.3
    xdotool mousemove "$1" "$2"; sleep 0.4
    [ -n "$held" ] && { xdotool keydown "$held"; sleep 0.3; }
    xdotool mousedown 1; sleep 0.3
    for ((s = 1; s <= steps; s++)); do
        xdotool mousemove $(($1 + ($3 - $1) * s / steps)) $(($2 + ($4 - $2) * s / steps))
        sleep 0.05
    done
    sleep 0.5; xdotool mouseup 1; sleep 0.4
    [ -n "$held" ] && xdotool keyup "$held"
    sleep 0.5
}

# Ctrl+S on a project saved before, which writes it again without asking: waits until the file
# changed, then keeps a copy as NAME.tsproj in the work folder and with the screenshots: path name.
resave() {
    local path="$1" before
    before="$(md5sum <"$path")"
    for _ in 1 2 3; do
        focus_editor
        xdotool mousemove 640 500; sleep 0.3
        key ctrl s
        for _ in $(seq 40); do
            if [ "$(md5sum <"$path")" != "$before" ]; then
                sleep 0.2
                cp "$path" "$work/$2.tsproj"
                cp "$path" "$artifacts/$2.tsproj"
                return 0
            fi
            sleep 0.25
        done
    done
    fail "Ctrl+S did not write the project again ($2)"
}

# The plan helper (EndToEndPlan.py) and a check of a saved copy: name expression.
plan() { python3 "$(dirname "${BASH_SOURCE[0]}")/EndToEndPlan.py" "$@"; }
expect() { plan check "$work/$1.tsproj" "$2" || fail "after $1: $2"; }

# A room drawn in the top view with the shape tool at fixed corners, whose first three corners
# map the view's pixels onto the ground (ROOM_PIXELS; ROOM_FILE is set once a copy is saved).
draw_reference_room() {
    shape_tool_in_top_view
    local corners=("300 150" "460 150" "460 260" "300 260")
    click_corners "${corners[@]}" "300 150"
    export ROOM_PIXELS="${corners[0]};${corners[1]};${corners[2]}"
    key a
}

# The asset browser's folder column opened from its mode button, and a model file imported
# through Asset > Import Asset File(s); waits until the browser shows it as the project's: path.
import_model() {
    xdotool mousemove 640 900; sleep 0.3
    shot model-before-browser
    click 1001 797
    browser_shown() { differs model-before-browser "$1" 650 820 100 70 100; }
    wait_for model-browser browser_shown || fail "the asset browser's folder column did not show"
    import_asset_file 265 "$1"
    imported() { differs model-browser "$1" 650 820 40 70 30; }
    wait_for model-imported imported || fail "Asset > Import Asset File(s) did not make the model an asset"
}
