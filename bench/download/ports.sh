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

# Writes DIR/nginx.conf for an nginx in the foreground that serves ROOT on 127.0.0.1:PORT,
# with everything it writes kept in DIR. HTTP lines go into the http block (the access log
# is off unless they set one), SERVER lines into the server block.
#   write_nginx_conf DIR PORT ROOT [HTTP-LINES] [SERVER-LINES]
write_nginx_conf() {
    local dir="$1" port="$2" www="$3" http_lines="${4:-access_log off;}" server_lines="${5:-}"
    mkdir -p "$dir"
    cat > "$dir/nginx.conf" <<CONF
daemon off;
master_process off;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 64; }
http {
    $http_lines
    client_body_temp_path $dir/body;
    proxy_temp_path $dir/proxy;
    fastcgi_temp_path $dir/fcgi;
    uwsgi_temp_path $dir/uwsgi;
    scgi_temp_path $dir/scgi;
    server { listen 127.0.0.1:$port; root $www; $server_lines }
}
CONF
}
