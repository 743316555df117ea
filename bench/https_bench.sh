#!/usr/bin/env bash
# Serves GET /hello from vistrelo-server and from nginx side by side on loopback, both with the
# same certificate, TLS 1.3 only and one worker, and prints requests per second over one and
# over sixteen keep-alive connections and new handshakes per second, with our/nginx ratios.
#
#   bench/https_bench.sh [BUILD_DIR]     (default build/; the two programs it needs are built)
#
# Each measure runs VISTRELO_BENCH_ROUNDS times (default 3) for VISTRELO_BENCH_SECONDS seconds
# (default 2) against each server, and the best round counts. Nothing is pinned to a
# CPU: our server runs one loop thread and nginx one worker, and the client threads only wait.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
seconds=${VISTRELO_BENCH_SECONDS:-2}
rounds=${VISTRELO_BENCH_ROUNDS:-3}
handshake_clients=8  # half the per-address connection limit, so a closing connection never fills it

source "$root/bench/common.sh"
umask 077
build_targets vistrelo-server https_load
load=$build/bench/https_load

# Waits until a server answers GET /hello, saving the body; gives up after ten seconds.
await_hello() {
  local port=$1 pid=$2 body=$3 try
  for try in $(seq 200); do
    curl -sfk --tlsv1.3 -o "$body" "https://127.0.0.1:$port/hello" && return 0
    kill -0 "$pid" 2>/dev/null || { echo "the server on port $port ended" >&2; return 1; }
    sleep 0.05
  done
  echo "no answer on port $port" >&2
  return 1
}

# Our server, with a throwaway home whose identity is made on this first start.
ours_port=$(free_port)
mkdir -p "$work/home"
export VISTRELO_IDENTITY_PASSPHRASE
VISTRELO_IDENTITY_PASSPHRASE=$(openssl rand -hex 16)
HOME=$work/home VISTRELO_SLEEP=1 env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME \
  "$build/vistrelo-server" "$ours_port" >"$work/server.log" 2>&1 &
ours_pid=$!
started "$ours_pid"
await_hello "$ours_port" "$ours_pid" "$work/hello.json"

identity="$work/home/.local/share/vistrelo/identity.p12"
openssl pkcs12 -in "$identity" -passin env:VISTRELO_IDENTITY_PASSPHRASE -nocerts -nodes -out "$work/key.pem" 2>/dev/null
openssl pkcs12 -in "$identity" -passin env:VISTRELO_IDENTITY_PASSPHRASE -clcerts -nokeys -out "$work/cert.pem" 2>/dev/null

# nginx answers a JSON body of our body's length, of letters only, so nothing in it is
# read as an nginx variable.
ours_body=$(cat "$work/hello.json")
skeleton='{"name":"","ok":false}'
printf -v name '%*s' $(( ${#ours_body} > ${#skeleton} ? ${#ours_body} - ${#skeleton} : 0 )) ''
nginx_body="{\"name\":\"${name// /n}\",\"ok\":false}"
nginx_port=$(free_port)
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  keepalive_requests 1000000000;
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_protocols TLSv1.3;
    ssl_certificate $work/cert.pem;
    ssl_certificate_key $work/key.pem;
    location / {
      default_type application/json;
      return 200 '$nginx_body';
    }
  }
}
EOF
nginx -p "$work/nginx" -e "$work/nginx/error.log" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
started "$nginx_pid"
await_hello "$nginx_port" "$nginx_pid" "$work/nginx.json"

# The best of a few rounds, the two servers taking turns, so a busy moment elsewhere on the
# machine costs neither side a whole measure.
measure() {
  local port=$1 kind=$2 connections=$3 index=$4 line rate=0 failed=0
  line=$("$load" "$port" "$kind" "$connections" "$seconds") || true
  [[ $line =~ errors=([0-9]+).*rate=([0-9]+) ]] && failed=${BASH_REMATCH[1]} rate=${BASH_REMATCH[2]}
  (( rate > best[index] )) && best[index]=$rate
  errors[index]=$(( errors[index] + failed ))
}

printf '%-28s %14s %14s %7s\n' measure vistrelo nginx ratio
for row in "keep-alive 1 req/s" "keep-alive 16 req/s" "handshakes $handshake_clients handshakes/s"; do
  read -r kind connections unit <<<"$row"
  best=(0 0) errors=(0 0)
  for _ in $(seq "$rounds"); do
    measure "$ours_port" "$kind" "$connections" 0
    measure "$nginx_port" "$kind" "$connections" 1
  done
  ratio=$(awk -v a="${best[0]}" -v b="${best[1]}" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
  printf '%-28s %14s %14s %7s\n' "$kind x$connections ($unit)" "${best[0]}" "${best[1]}" "$ratio"
  [ "${errors[0]}${errors[1]}" = 00 ] || echo "  failed requests: vistrelo ${errors[0]}, nginx ${errors[1]}"
done
