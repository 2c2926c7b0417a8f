# shellcheck shell=bash disable=SC2034,SC2154  # the runner's variables, set on either side
# Sourced by dos_case.sh: what should come back, as exact bytes (CR LF),
# from the tests' one source of expected texts, the expected_text tool
# (--texts; `expected_text --list` names them all). Each function prints
# its text; a case joins them in the order the program shows them.

# expected NAME [ARGUMENT...]: any text the tool knows.
expected() { "$texts" "$@"; }

help_text() { expected dgsetup-help; }

# settings_screen MINUTES BLANK LOCK TOGGLE (the letters as shown)
settings_screen() { expected settings-screen "$@"; }

# delay_step SHOWN TYPED NEW: the prompt, the line input's echo up to its
# carriage return, and the prompt written over with the value now in force.
delay_step() { expected delay-step "$@"; }

# hotkey_steps BLANK LOCK TOGGLE (the letters as shown, 0xHH for any byte)
hotkey_steps() { expected hotkey-steps "$@"; }

# password_step ECHO: the prompt and what the entry echoes.
password_step() { expected password-step "$1"; }

save_menu() { expected save-menu "$1"; }

resident_offer() { expected resident-offer; }
