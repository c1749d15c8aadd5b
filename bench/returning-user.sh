#!/usr/bin/env bash
# Starts a program as a returning user would: firstpaint gives every run a fresh profile, in which
# the viewer's first start asks about file associations before it shows the picture; here that
# question is already answered in the settings store. Usage: bench/returning-user.sh PROGRAM [ARGS...]
set -eu
reg=${XDG_CONFIG_HOME:-$HOME/.config}/qvviewer/registry
mkdir -p "$reg"
printf '[HKEY_CURRENT_USER\\SOFTWARE\\Morlane\\QvZip]\n"ShowAssocDialog"="1"\n' >"$reg/HKEY_CURRENT_USER.reg"
exec "$@"
