# Loopback port helpers shared by the download benchmarks (sourced, not run).
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# A port on 127.0.0.1 that was free a moment ago.
free_port() { "$python" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Waits (up to about ten seconds) until something listens on the port.
wait_port() {
    for _ in $(seq 200); do
        "$python" -c "import socket; socket.create_connection(('127.0.0.1', $1), 1)" 2>/dev/null && return 0
        sleep 0.05
    done
    return 1
}
