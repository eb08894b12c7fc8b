# shellcheck shell=bash
# The command line of the project's scripts, read by each with "." right after the header
# comment that is its usage (from its second line to the first line that is not a comment).
# Started with sh, the script runs itself again under bash. check_arguments MIN MAX "$@"
# then prints that usage on stdout and exits 0 for -h or --help, and prints it on stderr and
# exits 2 for an unknown option or fewer than MIN or more than MAX (a number, or any) arguments.

# POSIX up to here, since sh reads it first.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"

# The script itself, found again after it changes folder, and its name as it was started.
usage_script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
usage_name=$0

print_usage() {
    awk 'NR > 1 { if (!/^#/) exit; sub(/^# ?/, ""); print }' "$usage_script"
}

# usage_error MESSAGE: the message, then the usage, on stderr; status 2.
usage_error() {
    {
        echo "$usage_name: $*"
        print_usage
    } >&2
    exit 2
}

check_arguments() {
    local min=$1 max=$2 argument
    shift 2
    for argument in "$@"; do
        case $argument in
            -h | --help)
                print_usage
                exit 0
                ;;
            -*) usage_error "unknown option $argument" ;;
        esac
    done
    [ $# -ge "$min" ] || usage_error "too few arguments"
    [ "$max" = any ] || [ $# -le "$max" ] || usage_error "too many arguments"
}
