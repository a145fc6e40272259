# The local content server as scripts/run starts it (sourced, never run): its data and the local
# account under XDG_DATA_HOME, the account made on the first run, and the server on a free
# loopback port. The sourcing script sets `server_program` (the tessary-server program).
tessary_home="${XDG_DATA_HOME:-$HOME/.local/share}/tessary"
server_data="$tessary_home/server"
server_account="$tessary_home/server-account"

# Makes the local account on the first run: the e-mail address and a random 24-character
# password, kept in $server_account (first and second line, readable only by the user), and
# says so once. Nothing when the account file exists.
make_local_account() {
    mkdir -p "$tessary_home"
    chmod 700 "$tessary_home"
    [ -f "$server_account" ] && return 0
    local email="author@localhost" password=""
    while [ "${#password}" -lt 24 ]; do
        password+="$(head -c 300 /dev/urandom | LC_ALL=C tr -dc 'A-Za-z0-9')"
    done
    password="${password:0:24}"
    (umask 077 && printf '%s\n%s\n' "$email" "$password" > "$server_account.tmp")
    if ! printf '%s\n' "$password" | "$server_program" add-user "$email" --data "$server_data"; then
        rm -f "$server_account.tmp"
        echo "scripts/run: cannot create the local account; if $server_data holds an earlier one whose" \
             "password file is gone, remove $server_data to start afresh" >&2
        return 1
    fi
    mv "$server_account.tmp" "$server_account"
    echo "scripts/run: created the local account $email with the password $password"
    echo "scripts/run: (kept in $server_account, readable only by you)"
}

# Starts the server on a free loopback port with its log in the given file, and waits until it
# listens: sets server_pid and server_address (empty when it did not start). The log keeps every
# run: each start appends below a line of its own, and only the lines after it are searched for
# this run's address. One server owns the data folder: when another run's server holds it, that
# server's address is used and server_pid stays empty (this run has no server of its own to stop).
start_local_server() {
    local log="$1" first_line
    printf '=== scripts/run: server started %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" >>"$log"
    first_line="$(wc -l <"$log")"
    "$server_program" --data "$server_data" --listen 127.0.0.1:0 >>"$log" 2>&1 &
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
