# Types lines into an interactive zsh on a pseudo-terminal, completes each with a tab and runs it; prints the
# words the command got, one line per line typed. The completion functions are taken from FOLDER first, and
# the command is a function that only prints its words.
# Usage: zsh -f zsh_complete.zsh FOLDER COMMAND 'LINE TO COMPLETE'...
zmodload zsh/zpty
local folder=$1 command=$2 line out
shift 2
zpty comp zsh -f -i
zpty -w comp "PS1= ; fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w comp "${(q)command}() { print -r -- \"WORDS<\$*>\" }"
# The terminal echoes what is typed; reading up to READY's output (spelt otherwise in the echo) passes over
# the lines above.
zpty -w comp "print RE''ADY"
zpty -r -m comp out '*READY*'
for line in "$@"; do
  zpty -n -w comp "${line}"$'\t\n'
  zpty -r -m comp out '*WORDS<*>*'
  out=${out##*WORDS<}
  print -r -- "${out%%>*}"
done
zpty -d comp
