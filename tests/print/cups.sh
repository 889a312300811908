# shellcheck shell=bash
# A private CUPS server for the printing tests, sourced by them: its own configuration, spool
# and socket in a folder of the test, reached through CUPS_SERVER; the machine's own CUPS
# (its configuration, its queues, its port 631) is never touched. One queue, "tirelpdf",
# with the CUPS-PDF driver and the default printer; its output goes to /dev/null, and every
# job's document is kept in the spool (PreserveJobFiles), where the test reads it.
#
#   cups_start FOLDER      starts the server, sets CUPS_SERVER; cups_stop ends it
#   cups_documents         the kept documents, oldest first

cups_start() {
  cups_dir=$1
  mkdir -p "$cups_dir"/{spool,cache,state,tmp,log,ppd}
  chmod 0755 "$cups_dir" "$cups_dir"/spool
  chmod 1777 "$cups_dir"/tmp # the filters run as another user
  cat > "$cups_dir/cupsd.conf" <<CONF
Listen $cups_dir/cups.sock
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType Basic
PreserveJobFiles Yes
PreserveJobHistory Yes
MaxJobs 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cat > "$cups_dir/cups-files.conf" <<CONF
ServerRoot $cups_dir
RequestRoot $cups_dir/spool
CacheDir $cups_dir/cache
StateDir $cups_dir/state
TempDir $cups_dir/tmp
ErrorLog $cups_dir/log/error_log
AccessLog $cups_dir/log/access_log
PageLog $cups_dir/log/page_log
FileDevice Yes
SystemGroup root
CONF
  /usr/sbin/cupsd -f -c "$cups_dir/cupsd.conf" -s "$cups_dir/cups-files.conf" \
    </dev/null >"$cups_dir/log/cupsd.out" 2>&1 &
  cups_pid=$!
  export CUPS_SERVER=$cups_dir/cups.sock
  local _
  for _ in $(seq 100); do
    [ -S "$CUPS_SERVER" ] && lpstat -r >/dev/null 2>&1 && break
    sleep 0.1
  done
  lpstat -r >/dev/null 2>&1 || { cat "$cups_dir"/log/* >&2; return 1; }
  # (lpadmin warns that printer drivers are deprecated: the PPD is what CUPS-PDF ships.)
  lpadmin -p tirelpdf -E -v file:///dev/null -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null
  lpadmin -d tirelpdf
}

cups_stop() {
  [ -n "${cups_pid:-}" ] && kill "$cups_pid" 2>/dev/null && wait "$cups_pid" 2>/dev/null
  cups_pid=
}

cups_documents() {
  ls -1tr "$cups_dir"/spool/d* 2>/dev/null
}
