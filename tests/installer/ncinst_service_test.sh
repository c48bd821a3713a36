#!/bin/sh
# ncinst installs, starts, stops and removes a driver service on a simulated machine while
# `netpanelctl reg query` shows the service key appear and go.
# Usage: ncinst_service_test.sh NCINST NETPANELCTL
set -eu
ncinst=$1
netpanelctl=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export NETPANEL_HOME="$work/home"
mkdir -p "$NETPANEL_HOME"
unset NETPANEL_DRIVER NETPANEL_OS || true
cat > "$work/machine.json" <<'JSON'
{ "os": "xp", "services": { "PT560": { "installed": false, "stop_ms": 3000 }, "SLOWDRV": { "state": "running", "stop_ms": 8000 } } }
JSON
export NETPANEL_MACHINE="$work/machine.json"
key='System\CurrentControlSet\Services\PT560'

fail() { echo "FAIL: $*" >&2; exit 1; }
expect() {  # expect CODE ncinst-arguments...
    want=$1; shift
    got=$("$ncinst" --fast "$@") || true
    [ "$got" = "$want" ] || fail "ncinst $* printed '$got', expected '$want'"
}

"$netpanelctl" reg query "$key" >/dev/null 2>&1 && fail "the service key is there before install"
expect 0 install-service PT560 'System32\DRIVERS\pt560.sys' demand kernel
out=$("$netpanelctl" reg query "$key") || fail "no service key after install"
echo "$out" | grep -q 'ImagePath.*REG_EXPAND_SZ.*pt560.sys' || fail "ImagePath missing: $out"
echo "$out" | grep -q 'Start.*REG_DWORD.*0x3' || fail "Start missing: $out"
expect 0 install-service PT560 'System32\DRIVERS\pt560.sys' demand kernel
expect 0 start-service PT560
expect 0 start-service PT560
expect 0 stop-service PT560
expect 1053 stop-service SLOWDRV
expect 0 remove-service PT560
"$netpanelctl" reg query "$key" >/dev/null 2>&1 && fail "the service key is still there after remove"
expect 1060 start-service PT560
# The other commands reach their exports too.
expect 0 install-component nettrans my_proto
"$netpanelctl" reg query 'System\CurrentControlSet\Control\Network\NetCfg\Components\my_proto' \
    | grep -q '4D36E975-E325-11CE-BFC1-08002BE10318' || fail "the protocol is not in the NetTrans class"
expect 0 remove-component my_proto
expect 1 unbind PT560
expect 1154 --os 98 install-component-nt oemnad.inf PT560
expect 1 exit-windows reboot
"$netpanelctl" reg query 'Software\netpanel\Shutdown' Flags | grep -q '0x2' \
    || fail "the restart request was not recorded"
# Bad arguments are refused before anything is called.
set +e
"$ncinst" install-service PT560 x.sys sometimes kernel >/dev/null 2>&1; rc=$?
set -e
[ "$rc" = 2 ] || fail "a bad START gave exit status $rc"
"$netpanelctl" reg query "$key" >/dev/null 2>&1 && fail "a refused install left a service key"
# --help lists the commands.
"$ncinst" --help | grep -q install-service || fail "--help lists no commands"
echo "ok"
