# Sourced by the scripts that install packages: package_manager runs apt-get or dpkg, as root
# through $as_root when it is set, and while another package manager holds a lock it needs (an
# unattended upgrade, an apt-get in another terminal) waits and tries again, for up to ten
# minutes, instead of failing. apt-get waits by itself only for dpkg's lock and only when told
# to, not for the lock of its lists (apt-get update) or of its archives, and dpkg never waits.
#
#   . scripts/package_manager.sh
#   package_manager apt-get install -y hello
#
# The command runs in the C locale, so that the lock's messages can be told from other failures;
# what it writes to standard error is shown once it ends.
package_manager_lock='Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock|lock was locked by another process|is locked by another process'
: "${package_manager_wait:=600}"

package_manager() {
    _pm_log="$(mktemp)"
    _pm_waited=0
    while :; do
        _pm_status=0
        # shellcheck disable=SC2086
        ${as_root:-} env LC_ALL=C DEBIAN_FRONTEND=noninteractive "$@" 2>"$_pm_log" || _pm_status=$?
        if [ "$_pm_status" -eq 0 ] || ! grep -qE "$package_manager_lock" "$_pm_log" ||
            [ "$_pm_waited" -ge "$package_manager_wait" ]; then
            cat "$_pm_log" >&2
            rm -f "$_pm_log"
            return "$_pm_status"
        fi
        if [ "$_pm_waited" -eq 0 ]; then
            echo "waiting for another package manager to finish: $(grep -E "$package_manager_lock" "$_pm_log" | head -1)" >&2
        fi
        sleep 2
        _pm_waited=$((_pm_waited + 2))
    done
}
