# The local content server as scripts/run starts it (sourced, never run): its data and the local
# account under XDG_DATA_HOME, the account made on the first run, and the server on a loopback
# port of its own that it keeps from run to run (the editor's stored session names the server's
# address, port included, so that the next start skips the sign-in form). The sourcing script sets
# `server_program` (the tessary-server program).
tessary_home="${XDG_DATA_HOME:-$HOME/.local/share}/tessary"
server_data="$tessary_home/server"
server_account="$tessary_home/server-account"
server_port_file="$tessary_home/server-port"
run_lock="$tessary_home/run.lock"

# Makes the local account on the first run: the e-mail address and a random 24-character
# password, kept in $server_account (first and second line, readable only by the user), an
# administrator of the accounts page, and says so once. When the account file exists, only makes
# sure that its account is an administrator.
make_local_account() {
    mkdir -p "$tessary_home"
    chmod 700 "$tessary_home"
    if [ -f "$server_account" ]; then
        # A local account made by an earlier release is made the administrator it is now made
        # as (its password stays; nothing is read).
        local existing=""
        read -r existing <"$server_account" || true
        [ -n "$existing" ] && "$server_program" add-user "$existing" --data "$server_data" --admin \
            </dev/null >/dev/null 2>&1 || true
        return 0
    fi
    local email="author@localhost" password=""
    while [ "${#password}" -lt 24 ]; do
        password+="$(head -c 300 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9')"
    done
    password="${password:0:24}"
    (umask 077 && printf '%s\n%s\n' "$email" "$password" > "$server_account.tmp")
    if ! printf '%s\n' "$password" | "$server_program" add-user "$email" --data "$server_data" --admin; then
        rm -f "$server_account.tmp"
        echo "scripts/run: cannot create the local account; if $server_data holds an earlier one whose" \
             "password file is gone, remove $server_data to start afresh" >&2
        return 1
    fi
    mv "$server_account.tmp" "$server_account"
    echo "scripts/run: created the local account $email with the password $password"
    echo "scripts/run: (kept in $server_account, readable only by you)"
}

# Claims the local home for this run: one scripts/run at a time serves its server's data and its
# editor's settings. The lock on $run_lock is held by an open descriptor of the sourcing shell,
# closed for the programs it starts (a web page the editor opens must not keep it); the file names
# the run (its process, then its server's process and address once it listens). When another run
# holds it, says which and returns 1.
claim_local_home() {
    mkdir -p "$tessary_home"
    chmod 700 "$tessary_home"
    exec {run_lock_fd}<>"$run_lock"
    if ! flock -n "$run_lock_fd"; then
        local holder="" holder_server="" holder_address=""
        read -r holder holder_server holder_address <"$run_lock" || true
        exec {run_lock_fd}<&-
        echo "scripts/run: Tessary is already running for this home folder ($tessary_home)." >&2
        if [ -n "$holder" ] && kill -0 "$holder" 2>/dev/null; then
            echo "scripts/run: it was started by process $holder${holder_address:+, its content server at $holder_address};" \
                 "use that editor, or quit it (File > Quit) before starting another." >&2
        elif [ "${holder_server:--}" != - ] && kill -0 "$holder_server" 2>/dev/null; then
            echo "scripts/run: the content server of an earlier run (process $holder_server) still runs;" \
                 "stop it with: kill $holder_server" >&2
        else
            echo "scripts/run: an editor of an earlier run still runs; quit it before starting another." >&2
        fi
        return 1
    fi
    printf '%s\n' "$$" >"$run_lock"
}

# Starts the server on the loopback port it had the last time (a free one on the first run, or
# when another program took it since; the editor then asks for the password once), with its log
# in the given file, and waits until it listens: sets server_pid and server_address (empty when it
# did not start). The log keeps every run: each start appends below a line of its own, and only the
# lines after it are searched for this run's address. One server owns the data folder: when
# another server holds it, that server's address is used and server_pid stays empty (this run has
# no server of its own to stop).
start_local_server() {
    local log="$1" port=0
    if [ -f "$server_port_file" ]; then
        port="$(head -c 16 "$server_port_file" | tr -dc 0-9)"
        [ -n "$port" ] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] || port=0
    fi
    start_local_server_on "$log" "$port"
    if [ -z "$server_address" ] && [ "$port" != 0 ]; then
        echo "scripts/run: the local content server cannot listen on port $port again (see $log);" \
             "it moves to a free port, and the editor asks for the password once" >&2
        start_local_server_on "$log" 0
    fi
    if [ -n "$server_address" ]; then
        printf '%s\n' "${server_address##*:}" >"$server_port_file"
        if [ -n "${run_lock_fd:-}" ]; then
            printf '%s %s %s\n' "$$" "${server_pid:--}" "$server_address" >"$run_lock"
        fi
    fi
}

# One start of the server on 127.0.0.1:port (0 picks a free one); sets server_pid and
# server_address as start_local_server does.
start_local_server_on() {
    local log="$1" port="$2" first_line
    printf '=== scripts/run: server started %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" >>"$log"
    first_line="$(wc -l <"$log")"
    # The accounts page is for accounts of the staff domain, the local account's among them.
    (
        [ -z "${run_lock_fd:-}" ] || exec {run_lock_fd}>&-
        exec "$server_program" --data "$server_data" --listen "127.0.0.1:$port" \
            --staff-domain "${TESSARY_STAFF_DOMAIN:-localhost}"
    ) >>"$log" 2>&1 &
    server_pid=$!
    server_address=""
    for _ in $(seq 100); do
        server_address="$(sed -n "$first_line,\$ s|^tessary-server: listening on \\(http://[^/]*\\)/tessary-server\$|\\1|p" "$log")"
        [ -n "$server_address" ] && break
        kill -0 "$server_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$server_address" ] && ! kill -0 "$server_pid" 2>/dev/null &&
            sed -n "$first_line,\$ p" "$log" | grep -q 'is in use by another server'; then
        # The lock file names the holder: "process PID, ADDRESS".
        server_address="$(sed -n 's|^process [0-9]*, \(http://[^/]*\)/tessary-server$|\1|p' \
            "$server_data/server.lock" 2>/dev/null)"
        server_pid=""
        [ -n "$server_address" ] && printf 'scripts/run: the local server of another run serves %s\n' \
            "$server_address" >>"$log"
    fi
}
