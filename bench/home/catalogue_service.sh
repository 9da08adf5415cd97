# Sourced by the home benchmarks: starts devservice with a catalogue of 10,000 items, points the
# MOSSWICK_*_BASE variables at it, sets $base and $token (an access token of the demo user), and
# stops the service when the calling script exits. Expects $root (the source folder).
[ -d "$root/devservice/node_modules/socket.io" ] || (cd "$root/devservice" && npm ci --silent)
service_out=$(mktemp)
node "$root/devservice/server.js" --port 0 >"$service_out" &
service=$!
trap 'kill $service 2>/dev/null; rm -f "$service_out"' EXIT
for _ in $(seq 50); do grep -q listening "$service_out" && break; sleep 0.1; done
base=$(sed -n 's/^listening on //p' "$service_out")
export MOSSWICK_WEB_BASE=$base MOSSWICK_API_BASE=$base MOSSWICK_IMAGE_BASE=$base

post() { curl -s -X POST -H 'Content-Type: application/json' -d "$2" "$base$1"; }
post /__control/catalogue/generate '{"count":10000}' >/dev/null
token=$(post /__control/tokens '{"email":"ann@example.com"}' | sed -n 's/.*"accessToken":"\([^"]*\)".*/\1/p')
