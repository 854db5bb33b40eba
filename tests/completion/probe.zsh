# Completes command lines in a real interactive zsh, driven through a pseudo
# terminal, and prints the matches of each line (NUL after each match, then
# a \1 and a NUL after each line).
#
#     zsh -f probe.zsh SCRIPT LINE...
#
# The completion system runs as it does for a user at a prompt; only compadd
# is wrapped, to copy out the matches it adds (after zsh's own filtering by
# what was typed), each with the string shown for it (compadd -d) after a \x1f.
zmodload zsh/zpty || exit 3
local script=$1 line out
local -a got
shift
zpty z zsh -f -i
zpty -w z "PS1='' PROMPT='' RPROMPT='' LISTMAX=100000; unsetopt beep"
zpty -w z "autoload -Uz compinit && compinit -u -d ${TMPDIR:-/tmp}/.zcompdump-\$\$"
zpty -w z "source ${(q)script}"
# The markers are spelt apart here, so that the echo of these lines never matches them.
# Each match goes out quoted (${(qqqq)...}), so that any character survives the
# terminal; the names of its own variables keep clear of the caller's.
zpty -w z 'compadd() { if (( ${@[(I)-[OAD]*]} )); then builtin compadd "$@"; return; fi; local -a _p_hits _p_words _p_shown; builtin compadd -O _p_hits "$@"; local -i _p_d=${@[(ie)-d]} _p_w=${@[(ie)--]}; (( _p_d < $# )) && _p_shown=("${(@P)${@[_p_d+1]}}"); (( _p_w <= $# )) && _p_words=("${(@)@[_p_w+1,-1]}"); local _p_h _p_s; for _p_h in $_p_hits; do _p_s=${_p_shown[${_p_words[(ie)$_p_h]}]}; print -r -- "<hi""t>${(qqqq)_p_h} ${(qqqq)_p_s}"; done; builtin compadd "$@"; }'
zpty -w z '_probe_finish() { print -r -- "<do""ne>"; }'
zpty -w z '_probe() { comppostfuncs=(_probe_finish); zle complete-word; }; zle -N _probe; bindkey "^T" _probe'
for line in "$@"; do
  got=()
  zpty -n -w z "$line"$'\x14'
  while zpty -r z out; do
    out=${out//$'\r'/}
    [[ $out == *'<done>'* ]] && break
    if [[ $out == *'<hit>'* ]]; then
      local -a parts=("${(@Q)${(z)${${out##*<hit>}%%$'\n'}}}")
      got+=("${parts[1]}"${parts[2]:+$'\x1f'${parts[2]}})
    fi
  done
  (( $#got )) && print -rn -- "${(pj:\0:)got}"$'\0'
  print -rn -- $'\1\0'
  zpty -n -w z $'\x15'
done
zpty -d z
