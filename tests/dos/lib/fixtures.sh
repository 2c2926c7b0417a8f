# shellcheck shell=bash disable=SC2034,SC2154  # the runner's variables, set on either side
# Sourced by dos_case.sh: the targets and keys more than one case file uses.

# shellcheck disable=SC2054  # the commas belong to the option values
CUSTOM=(--delay 65535 --keys 0x2D78,0x2F56,0x3062 --password 0x1E)  # shows 60, X V B

CHANGE_KEYS=(c 5 Enter x v b p a Enter s)
# shellcheck disable=SC2054
CHANGED=(--delay 5460 --keys 0x2D78,0x2F76,0x3062 --password 0x19,0x1E)

# The screens of CHANGE_KEYS on a default target, ending in the save menu
# for NAME.
change_dialogue_text() {  # NAME
    settings_screen 4 Z L D
    delay_step 4 5 5
    hotkey_steps X V B
    password_step '**'
    save_menu "$1"
}
