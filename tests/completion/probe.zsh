# Completes command lines in a real interactive zsh, driven through a pseudo
# terminal, and prints the matches of each line (NUL after each match, then
# a \1 and a NUL after each line).
#
#     zsh -f probe.zsh SCRIPT LINE...
#
# The completion system runs as it does for a user at a prompt; only compadd
# is wrapped, to copy out the matches it adds (after zsh's own filtering by
# what was typed).
zmodload zsh/zpty || exit 3
local script=$1 line out
local -a got
shift
zpty z zsh -f -i
zpty -w z "PS1='' PROMPT='' RPROMPT=''; unsetopt beep"
zpty -w z "autoload -Uz compinit && compinit -u -d ${TMPDIR:-/tmp}/.zcompdump-\$\$"
zpty -w z "source ${(q)script}"
# The markers are spelt apart here, so that the echo of these lines never matches them.
zpty -w z 'compadd() { if (( ${@[(I)-[OAD]*]} )); then builtin compadd "$@"; return; fi; local -a hits; builtin compadd -O hits "$@"; local h; for h in $hits; do print -r -- "<hi""t>$h"; done; builtin compadd "$@"; }'
zpty -w z '_probe_finish() { print -r -- "<do""ne>"; }'
zpty -w z '_probe() { comppostfuncs=(_probe_finish); zle complete-word; }; zle -N _probe; bindkey "^T" _probe'
for line in "$@"; do
  got=()
  zpty -n -w z "$line"$'\x14'
  while zpty -r z out; do
    out=${out//$'\r'/}
    [[ $out == *'<done>'* ]] && break
    [[ $out == *'<hit>'* ]] && got+=("${${out##*<hit>}%%$'\n'}")
  done
  (( $#got )) && print -rn -- "${(pj:\0:)got}"$'\0'
  print -rn -- $'\1\0'
  zpty -n -w z $'\x15'
done
zpty -d z
