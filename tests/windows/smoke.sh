# The real Windows program under Wine, driven with the keyboard as a pupil would, against the
# server tests/windows/run starts. Sourced by it: uses its variables and pass/fail.

program_log="$work/program.log"

# The program as its shortcut starts it: in the pupil's folder. Wine's native font engines lose
# the left columns of every glyph; FreeType draws them (for the screenshots). What the program
# logs (the debugger's channel on Windows) goes to program.log.
start_program() {
  (cd "$documents/АРМ участника" && export WINEDEBUG=-all,+debugstr &&
     exec "$WINE" "$installed/arm-participant.exe" -platform windows:fontengine=freetype) \
    >>"$program_log" 2>&1 &
  program_pid=$!
}

stop_program() {
  kill "$program_pid" 2>/dev/null || true
  "$WINE" taskkill /f /im arm-participant.exe >/dev/null 2>&1 || true
  for _ in $(seq 50); do pgrep -f 'arm-participant\.exe' >/dev/null || break; sleep 0.2; done
}

# Waits up to $2 seconds (10) for a window whose title matches $1; prints its id.
window() {
  local id
  for _ in $(seq $((${2:-10} * 5))); do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n1)"
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# Brings the window titled $1 forward.
focus() {
  local id
  id="$(window "$1")" || return 1
  xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
}

# Brings the window titled $1 forward and sends it keys.
keys() {
  focus "$1" || return 1
  shift
  xdotool key --delay 80 "$@"
}

typed() {
  xdotool type --delay 40 "$1"
}

shot() { import -window root "$out/smoke-$1.png" 2>/dev/null || true; }

# Logs the pupil in from the program's start: the first-entry notice, the login dialog (its
# login box completes earlier logins: cleared first), the notice after the login.
log_in() {
  local login="$1" password="$2"
  window "АРМ участника" 60 >/dev/null || return 1
  if window "Первый вход в АИС" 15 >/dev/null; then keys "Первый вход в АИС" Return; fi
  keys "АРМ участника" alt+z || return 1
  window 'Авторизация \(Вход в кабинет\)' 10 >/dev/null || return 1
  keys 'Авторизация \(Вход в кабинет\)' ctrl+a
  typed "$login"
  xdotool key Tab
  typed "$password"
  xdotool key Return
  window "Объявление в АИС" 30 >/dev/null || return 1
  keys "Объявление в АИС" Return
}

# Steps of the smoke test: each a function that succeeds or not; a failure leaves a screenshot
# and closes what it left open.
step() {
  local name="$1"
  shift
  if "$@"; then
    pass "$name"
  else
    shot "${FUNCNAME[1]}-$1"
    fail "$name (screenshot $out/smoke-${FUNCNAME[1]}-$1.png)"
    for _ in 1 2 3; do xdotool key Escape; sleep 0.3; done
    keys "АРМ участника" alt+c || true
  fi
}

general_data() {
  keys "АРМ участника" F10
  window "Редактирование основных личных данных" 20 >/dev/null || return 1
  keys "Редактирование основных личных данных" Escape
  for _ in $(seq 25); do window "Редактирование основных личных данных" 0 >/dev/null || return 0; sleep 0.2; done
  return 1
}

# The first question of the demo test answered (the second choice, 180°) and stored, then the run
# broken off.
test_question() {
  keys "АРМ участника" alt+F5
  window "Выбор теста" 20 >/dev/null || return 1
  keys "Выбор теста" Return
  window "Математика: отборочный тест" 30 >/dev/null || return 1
  sleep 1
  keys "Математика: отборочный тест" Down space Return
  for _ in $(seq 50); do
    [ "$(sql "SELECT count(*) FROM gor_resulttest WHERE userId=1204 AND idQuestion=9011 AND estimate=5")" = 1 ] && break
    sleep 0.2
  done
  [ "$(sql "SELECT count(*) FROM gor_resulttest WHERE userId=1204 AND idQuestion=9011 AND estimate=5")" = 1 ] || return 1
  keys "Математика: отборочный тест" Escape
  window "Подтверждение" 10 >/dev/null || return 1
  keys "Подтверждение" shift+Tab space
  window "Информация" 20 >/dev/null || return 1
  keys "Информация" Return
}

# The diploma of the demo pupil drawn and saved through Windows' own save dialog, in the format
# it offers first (JPEG).
diploma_file() {
  local file="$work/diploma.jpg"
  keys "АРМ участника" alt+F11
  sleep 3
  xdotool key Tab space
  sleep 6
  xdotool key --delay 150 Tab Tab Tab Tab Tab space
  window 'Сохранение диплома' 20 >/dev/null || return 1
  sleep 1
  focus 'Сохранение диплома'
  typed "$(winpath "$file")"
  xdotool key Return
  for _ in $(seq 100); do [ -s "$file" ] && break; sleep 0.2; done
  sleep 1
  keys "АРМ участника" alt+c
  [ "$(head -c 3 "$file" | od -An -tx1 | tr -d ' \n')" = ffd8ff ] || { ls "$work"; return 1; }
}

# An appeal for the physics olympiad, its file chosen in Windows' own open dialog and uploaded.
appeal_upload() {
  local file="$work/appeal.docx"
  /usr/bin/python3 -c "import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); z.writestr('[Content_Types].xml','<Types/>'); z.writestr('word/document.xml','<w:document/>'); z.close()" "$file"
  keys "АРМ участника" ctrl+F3
  sleep 3
  xdotool key Down Tab space
  window 'Выбор файла апелляции' 20 >/dev/null || return 1
  sleep 1
  focus 'Выбор файла апелляции'
  typed "$(winpath "$file")"
  xdotool key Return
  sleep 2
  keys "АРМ участника" Tab space
  window "Информация" 30 >/dev/null || return 1
  keys "Информация" Return
  keys "АРМ участника" alt+c
  [ "$(sql "SELECT count(*) FROM gor_appeal WHERE usersID=1204 AND fileName='1204_7_35.docx'")" = 1 ] &&
    cmp -s "$file" "$work/appeals/1204_7_35.docx"
}

# The update check with a newer version on record: the updater is started through the shell
# with the program's full path and the main window's handle.
updater_start() {
  sql "UPDATE gor_updatearm SET Version='v9.9.9 build 9' WHERE roleID=4"
  rm -f "$work/updater.txt"
  # The menu bar by the keyboard alone: Alt, then left to the last menu but one (Помощь), and
  # its last item, "Обновление АРМа".
  keys "АРМ участника" alt
  sleep 0.5
  xdotool key --delay 200 Left Left Down Up Return
  for _ in $(seq 50); do [ -s "$work/updater.txt" ] && break; sleep 0.2; done
  [ -s "$work/updater.txt" ] || return 1
  mapfile -t given < <(tr -d '\r' <"$work/updater.txt")
  local expected='C:\users\'"$(id -un)"'\AppData\Local\Programs\arm-participant\arm-participant.exe'
  [ "${given[0]}" = "$expected" ] && [[ "${given[1]}" =~ ^[0-9]+$ ]] &&
    [ "${given[2]}" = "window: yes" ] && [[ "${given[3]}" == *"АРМ участника"* ]] ||
    { echo "the updater got: ${given[*]}"; return 1; }
}

login_only() {
  start_program
  step "the upgraded program logs in to its server" log_in ivanov@demo.arm Ivanov2026
  stop_program
}

smoke() {
  local started=$(date +%s%N)
  start_program
  window "АРМ участника" 60 >/dev/null &&
    echo "windows: the main window $(( ($(date +%s%N) - started) / 1000000 )) ms after the start"
  step "the installed program starts in the pupil's folder and logs in over TLS" \
    log_in ivanov@demo.arm Ivanov2026
  step "a data window opens and closes" general_data
  step "a question of the demo test is answered and stored" test_question
  step "a diploma is saved as a file through the save dialog" diploma_file
  step "an appeal's file is chosen and uploaded" appeal_upload
  step "the update check starts the updater with the program's path and window" updater_start
  stop_program
}
