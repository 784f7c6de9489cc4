# Prints "line: name" for every variable with static storage that a file of ours defines or
# declares: at namespace scope (const and constexpr ones aside), and every static that is not
# const inside a class or a function.
function trim(s) { sub(/^[ \t\n]+/, "", s); sub(/[ \t\n]+$/, "", s); return s }
function plain(s,   t) {
  # Template arguments and operator names would hide or fake a declarator's shape.
  t = s
  while (t ~ /<[^<>]*>/) gsub(/<[^<>]*>/, "", t)
  gsub(/operator[^(]*\(/, "op(", t)
  return t
}
function is_variable(s,   t, p, e) {
  t = plain(s)
  if (t ~ /^(using|typedef|template|friend|static_assert|namespace|return|goto|case|default)([^A-Za-z_0-9]|$)/) return 0
  if (t ~ /^(class|struct|union|enum)([^A-Za-z_0-9]|$)/ && t !~ /[=}]/) return 0
  if (t ~ /(^|[^A-Za-z_0-9])(constexpr|constinit)([^A-Za-z_0-9]|$)/) return 0
  # const, unless it is only what a pointer points to
  if (t ~ /(^|[^A-Za-z_0-9])const([^A-Za-z_0-9]|$)/ && t !~ /\*[ \t]*[A-Za-z_][A-Za-z_0-9]*[ \t]*(=.*)?$/) return 0
  if (t !~ /^[A-Za-z_:]/) return 0
  p = index(t, "("); e = index(t, "=")
  if (p == 0) return t ~ /[A-Za-z_0-9\]][ \t]*(=.*|\[[^]]*\])?$/ && t ~ /[ \t*&][A-Za-z_][A-Za-z_0-9]*/
  return e > 0 && e < p
}
function name_of(s,   t) {
  t = plain(s); sub(/[ \t]*=.*$/, "", t); sub(/[ \t]*\[.*$/, "", t)
  if (match(t, /[A-Za-z_][A-Za-z_0-9]*$/)) return substr(t, RSTART, RLENGTH)
  return t
}
function report(s) { printf "%d: %s\n", stmt_line, name_of(s) }
function at_namespace_scope(   i) {
  for (i = 1; i <= depth; i++) if (kind[i] != "N") return 0
  return 1
}
function inside_code(   i) {  # a class body or a function body encloses the statement
  return depth > 0 && (kind[depth] == "C" || kind[depth] == "F")
}
function statement_end(s,   t) {
  t = trim(s)
  if (t == "") return
  if (at_namespace_scope()) {
    if (is_variable(t)) report(t)
  } else if (inside_code() && t ~ /^(static|thread_local)[ \t]/ && t !~ /^static_assert/) {
    sub(/^(static|thread_local)[ \t]+/, "", t)
    if (t ~ /^(inline[ \t]+)?(constexpr|const)[ \t]/) return
    if (is_variable(t)) report(t)
  }
}
{ text = text $0 "\n" }
END {
  # Comments, literals and preprocessor lines out; line ends kept for the line numbers.
  out = ""; n = length(text); i = 1
  while (i <= n) {
    c = substr(text, i, 1); d = substr(text, i, 2)
    if (d == "//") { while (i <= n && substr(text, i, 1) != "\n") i++; continue }
    if (d == "/*") {
      i += 2
      while (i <= n && substr(text, i, 2) != "*/") { if (substr(text, i, 1) == "\n") out = out "\n"; i++ }
      i += 2; continue
    }
    if (c == "\"" || c == "'") {
      q = c; i++
      while (i <= n && substr(text, i, 1) != q) { if (substr(text, i, 1) == "\\") i++; i++ }
      i++; out = out q q; continue
    }
    out = out c; i++
  }
  n = split(out, lines, "\n"); code = ""
  for (k = 1; k <= n; k++) { if (lines[k] ~ /^[ \t]*#/) lines[k] = ""; code = code lines[k] "\n" }
  line = 1; depth = 0; stmt = ""; stmt_line = 0; n = length(code)
  for (i = 1; i <= n; i++) {
    c = substr(code, i, 1)
    if (c == "\n") { line++; stmt = stmt " "; continue }
    if (c != " " && c != "\t" && trim(stmt) == "") stmt_line = line
    if (c == ";") { statement_end(stmt); stmt = ""; continue }
    if (c == "{") {
      t = trim(stmt)
      if (t ~ /(^|[^A-Za-z_0-9])namespace([^A-Za-z_0-9]|$)/ || t ~ /^extern[ \t]*""$/) k = "N"
      else if (t ~ /(^|[ \t])(class|struct|union)[ \t]/ && plain(t) !~ /[(=]/) k = "C"
      else if (t ~ /(^|[ \t])enum([ \t]|$)/ && plain(t) !~ /[(=]/) k = "E"
      else if (at_namespace_scope() && t != "" && is_variable(t)) { report(t); k = "I" }
      else if (inside_code() && t ~ /^static[ \t]/ && t !~ /(constexpr|const)[ \t]/ && is_variable(substr(t, 8))) { report(t); k = "I" }
      else if (at_namespace_scope() || inside_code()) k = (t ~ /[)]/ || t ~ /^(else|do|try)$/ || t ~ /(^|[^A-Za-z_0-9])(=|return)/) ? "F" : "I"
      else k = "I"
      if (k == "I" && (at_namespace_scope() || kind[depth] == "C") && plain(t) ~ /\)[^)]*$/) k = "F"
      kind[++depth] = k; stmt = ""; continue
    }
    if (c == "}") { if (depth > 0) depth--; stmt = ""; continue }
    stmt = stmt c
  }
}
