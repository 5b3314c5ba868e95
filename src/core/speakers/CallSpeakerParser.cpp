// The word lists and rules of participant names, counts and phone callers, meeting codes, titles and
// links, and the title shapes diagnostics keep instead of titles.
#include "core/speakers/CallSpeakerParser.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "core/calendar/MeetingServiceHosts.h"
#include "platform/Regex.h"
#include "platform/Text.h"

namespace murmelvane {
using platform::Text;

namespace {

// Compared after the transformation each rule states; every list is constant.
struct Lists {
  const std::vector<std::string> selfLabelWords = {"you",  "me",   "tú",  "tu", "vos", "yo",       "você",
                                                   "voce", "vous", "moi", "du", "ich", "tu (host)"};
  const std::vector<std::string> participantRoleWords = {
      "host",      "co-host",      "cohost",     "anfitrion",   "organizador",  "organizer",
      "presenter", "presentador",  "presenting", "presentando", "presentation", "presentacion",
      "present.",  "apresentando", "guest",      "invitado",    "external",     "externo",
      "muted",     "unmuted",      "silenciado", "verified",    "bot",          "companion"};
  const std::vector<std::string> presentingPrefixes = {"presentando ", "presenting ", "apresentando "};
  const std::vector<std::string> presentingSuffixes = {" - presenting", " – presenting", " - presentando",
                                                       " (presentation)"};
  const std::vector<std::string> interfaceWords = {"mute",
                                                   "unmute",
                                                   "microphone",
                                                   "camera",
                                                   "video",
                                                   "audio",
                                                   "leave",
                                                   "leave call",
                                                   "end",
                                                   "end call",
                                                   "end meeting",
                                                   "share",
                                                   "share screen",
                                                   "present",
                                                   "present now",
                                                   "stop presenting",
                                                   "stop sharing",
                                                   "raise hand",
                                                   "lower hand",
                                                   "chat",
                                                   "open chat",
                                                   "messages",
                                                   "in-call messages",
                                                   "people",
                                                   "participants",
                                                   "activities",
                                                   "reactions",
                                                   "send a reaction",
                                                   "more",
                                                   "more options",
                                                   "captions",
                                                   "turn on captions",
                                                   "turn off captions",
                                                   "record",
                                                   "recording",
                                                   "rec",
                                                   "settings",
                                                   "host controls",
                                                   "host management",
                                                   "meeting details",
                                                   "meeting tools",
                                                   "call controls",
                                                   "main stage",
                                                   "info",
                                                   "security",
                                                   "polls",
                                                   "breakout rooms",
                                                   "whiteboard",
                                                   "apps",
                                                   "notes",
                                                   "view",
                                                   "gallery",
                                                   "speaker",
                                                   "speaker view",
                                                   "gallery view",
                                                   "pin",
                                                   "unpin",
                                                   "spotlight",
                                                   "hide self view",
                                                   "join",
                                                   "join now",
                                                   "ask to join",
                                                   "dismiss",
                                                   "close",
                                                   "cancel",
                                                   "ok",
                                                   "done",
                                                   "reconnecting",
                                                   "connecting",
                                                   "hd",
                                                   "live",
                                                   "beta",
                                                   "new",
                                                   "gemini",
                                                   "take notes with gemini",
                                                   "companion mode",
                                                   "backgrounds and effects",
                                                   "noise cancellation",
                                                   "copy joining info",
                                                   "add others",
                                                   "layout",
                                                   "change layout",
                                                   "full screen",
                                                   "exit full screen",
                                                   "picture-in-picture",
                                                   "english",
                                                   "side panel",
                                                   "open side panel",
                                                   "close side panel",
                                                   "show everyone",
                                                   "people in call",
                                                   "in-call",
                                                   "call info",
                                                   "pinned",
                                                   "leave the call",
                                                   "in the meeting",
                                                   "in call",
                                                   "contributors",
                                                   "also invited",
                                                   "invited",
                                                   "not in the meeting",
                                                   "waiting to join",
                                                   "meeting host",
                                                   "host",
                                                   "co-host",
                                                   "organizer",
                                                   "presenter",
                                                   "presenting",
                                                   "optional",
                                                   "required",
                                                   "accepted",
                                                   "declined",
                                                   "awaiting",
                                                   "no response",
                                                   "maybe",
                                                   "guest",
                                                   "external",
                                                   "you left the meeting",
                                                   "you left the call",
                                                   "returning to home screen",
                                                   "return to home screen",
                                                   "rejoin",
                                                   "submit feedback",
                                                   "very bad",
                                                   "very good",
                                                   "bad",
                                                   "good",
                                                   "poor",
                                                   "excellent",
                                                   "call ended",
                                                   "meeting ended",
                                                   "today",
                                                   "now",
                                                   "silenciar",
                                                   "activar microfono",
                                                   "desactivar microfono",
                                                   "microfono",
                                                   "camara",
                                                   "activar camara",
                                                   "desactivar camara",
                                                   "salir",
                                                   "salir de la llamada",
                                                   "salir de la reunion",
                                                   "abandonar la llamada",
                                                   "abandonar la reunion",
                                                   "finalizar",
                                                   "finalizar la llamada",
                                                   "finalizar la reunion",
                                                   "compartir",
                                                   "compartir pantalla",
                                                   "presentar",
                                                   "presentar ahora",
                                                   "dejar de presentar",
                                                   "levantar la mano",
                                                   "bajar la mano",
                                                   "mensajes",
                                                   "personas",
                                                   "participantes",
                                                   "actividades",
                                                   "reacciones",
                                                   "enviar una reaccion",
                                                   "mas opciones",
                                                   "subtitulos",
                                                   "grabar",
                                                   "grabando",
                                                   "configuracion",
                                                   "controles del organizador",
                                                   "detalles de la reunion",
                                                   "herramientas de la reunion",
                                                   "controles de la llamada",
                                                   "vista",
                                                   "fijar",
                                                   "desfijar",
                                                   "unirse",
                                                   "unirse ahora",
                                                   "cerrar",
                                                   "cancelar",
                                                   "agregar personas",
                                                   "anadir personas",
                                                   "fondos y efectos",
                                                   "tomar notas con gemini",
                                                   "se desenfoco el fondo",
                                                   "se desenfoco ligeramente el fondo",
                                                   "se quito el desenfoque del fondo",
                                                   "fondo desenfocado",
                                                   "background blurred",
                                                   "slightly blurred your background",
                                                   "blurred your background",
                                                   "espanol",
                                                   "panel lateral",
                                                   "abrir panel lateral",
                                                   "cerrar panel lateral",
                                                   "mostrar a todos",
                                                   "fijado",
                                                   "en la reunion",
                                                   "en la llamada",
                                                   "colaboradores",
                                                   "tambien invitados",
                                                   "invitados",
                                                   "no estan en la reunion",
                                                   "esperando para unirse",
                                                   "anfitrion de la reunion",
                                                   "organizador de la reunion",
                                                   "anfitrion",
                                                   "coanfitrion",
                                                   "organizador",
                                                   "presentador",
                                                   "presentando",
                                                   "opcional",
                                                   "obligatorio",
                                                   "acepto",
                                                   "rechazo",
                                                   "sin respuesta",
                                                   "quizas",
                                                   "invitado",
                                                   "externo",
                                                   "abandonaste la reunion",
                                                   "saliste de la reunion",
                                                   "saliste de la llamada",
                                                   "volviendo a la pantalla principal",
                                                   "volver a la pantalla principal",
                                                   "volver a unirse",
                                                   "enviar comentarios",
                                                   "muy mala",
                                                   "muy buena",
                                                   "muy malo",
                                                   "muy bueno",
                                                   "mala",
                                                   "buena",
                                                   "malo",
                                                   "bueno",
                                                   "excelente",
                                                   "la llamada finalizo",
                                                   "la reunion finalizo",
                                                   "hoy",
                                                   "ahora",
                                                   "en vivo",
                                                   "ativar som",
                                                   "desativar som",
                                                   "sair da chamada",
                                                   "apresentar agora",
                                                   "levantar a mao",
                                                   "pessoas",
                                                   "legendas",
                                                   "detalhes da reuniao",
                                                   "portugues",
                                                   "na reuniao",
                                                   "anfitriao da reuniao",
                                                   "voce saiu da reuniao",
                                                   "muito ruim",
                                                   "muito boa"};
  const std::vector<std::string> nonNamePrefixes = {"turn on ",
                                                    "turn off ",
                                                    "you're presenting",
                                                    "you are presenting",
                                                    "estas presentando",
                                                    "presentando para todos",
                                                    "activar microfono",
                                                    "desactivar microfono",
                                                    "activar camara",
                                                    "desactivar camara",
                                                    "activar subtitulos",
                                                    "desactivar subtitulos",
                                                    "ativar microfone",
                                                    "desativar microfone",
                                                    "ativar camera",
                                                    "desativar camera",
                                                    "se unieron todos",
                                                    "all guests have joined",
                                                    "everyone has joined",
                                                    "todos os convidados",
                                                    "your mic is ",
                                                    "your camera is ",
                                                    "tu microfono esta ",
                                                    "tu camara esta ",
                                                    "meeting ready",
                                                    "ready to join",
                                                    "everyone can see",
                                                    "recording in progress",
                                                    "this meeting is being recorded",
                                                    "esta reunion se esta grabando",
                                                    "se esta grabando",
                                                    "more options for ",
                                                    "mas opciones para ",
                                                    "pin ",
                                                    "unpin ",
                                                    "remove ",
                                                    "mute ",
                                                    "ya no esta ",
                                                    "se activo ",
                                                    "se desactivo ",
                                                    "se desenfoco ",
                                                    "se quito el desenfoque",
                                                    "se aplico ",
                                                    "se elimino ",
                                                    "se cambio el ",
                                                    "desenfocar ",
                                                    "background blur",
                                                    "desenfoque de fondo",
                                                    "desfocou ",
                                                    "blurred your ",
                                                    "slightly blurred ",
                                                    "your background ",
                                                    "background is ",
                                                    "aplicando efecto",
                                                    "applying effect",
                                                    "abandonar la ",
                                                    "salir de la ",
                                                    "finalizar la ",
                                                    "sair da ",
                                                    "returning to ",
                                                    "volviendo a ",
                                                    "you left ",
                                                    "abandonaste ",
                                                    "saliste de ",
                                                    "voce saiu ",
                                                    "el microfono ",
                                                    "la camara ",
                                                    "tu conexion ",
                                                    "your connection ",
                                                    "how was the ",
                                                    "como fue "};
  const std::vector<std::string> nonNameSuffixes = {" se unio",
                                                    " salio",
                                                    " salio de la llamada",
                                                    " salio de la reunion",
                                                    " abandono",
                                                    " abandono la reunion",
                                                    " joined",
                                                    " joined the meeting",
                                                    " joined the call",
                                                    " has joined",
                                                    " left",
                                                    " left the meeting",
                                                    " left the call",
                                                    " has left",
                                                    " entrou",
                                                    " saiu",
                                                    " esta abierto",
                                                    " esta cerrado",
                                                    " is open",
                                                    " is closed",
                                                    " comenzo a presentar",
                                                    " dejo de presentar",
                                                    " esta presentando",
                                                    " started presenting",
                                                    " stopped presenting",
                                                    " is presenting",
                                                    " comecou a apresentar",
                                                    " parou de apresentar",
                                                    " esta apresentando"};
  const std::vector<std::string> nonNameFragments = {"el panel ",
                                                     "panel de personas",
                                                     "people panel",
                                                     "se unio a la llamada",
                                                     "se unio a la reunion",
                                                     "mano levantada",
                                                     "levantaste la mano",
                                                     "bajaste la mano",
                                                     "hand is raised",
                                                     "hand isn't raised",
                                                     "hand is lowered",
                                                     "raised your hand",
                                                     "lowered your hand",
                                                     "mao levantada",
                                                     "reaccionaste con ",
                                                     "reacciono con ",
                                                     "you reacted with ",
                                                     "reacted with ",
                                                     "reagiu com "};
  const std::vector<std::string> overflowSuffixes = {" other",         " others",      " more",  " más",
                                                     " mas",           " otros",       " otras", " pessoas",
                                                     " participantes", " participants"};
  // The usual browsers' names, with the Linux builds' own ("chromium", "mozilla firefox").
  const std::vector<std::string> browserChromePrefixes = {"google chrome",
                                                          "google chrom",
                                                          "chrome",
                                                          "chromium",
                                                          "arc",
                                                          "brave",
                                                          "microsoft edge",
                                                          "edge",
                                                          "safari",
                                                          "firefox",
                                                          "mozilla firefox",
                                                          "opera",
                                                          "vivaldi",
                                                          "camera and microphone",
                                                          "camera recording",
                                                          "microphone recording",
                                                          "audio playing",
                                                          "high memory",
                                                          "memory usage",
                                                          "memory saver",
                                                          "sharing this tab",
                                                          "sharing your screen",
                                                          "incognito",
                                                          "pinned",
                                                          "grabando camara",
                                                          "reproduciendo audio"};
  // Looked up for every label of every poll.
  const std::unordered_set<std::string> selfLabelSet{selfLabelWords.begin(), selfLabelWords.end()};
  const std::unordered_set<std::string> interfaceWordSet{interfaceWords.begin(), interfaceWords.end()};
};

const Lists& lists() {
  static const Lists instance;
  return instance;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
bool isOneOf(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}
std::string lower(std::string_view text) {
  return Text::lowercased(text);
}
std::string folded(std::string_view text) {
  return Text::trim(Text::fold(text));
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

constexpr std::string_view meetHost = MeetingServiceHosts::googleMeet;

}  // namespace

std::string CallSpeakerParser::collapsed(std::string_view text) {
  const auto u = Text::toUtf32(Text::trim(text));
  std::u32string out;
  bool space = false;
  for (const char32_t c : u) {
    if (Text::isWhitespaceOrLineBreak(c)) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += U' ';
    space = false;
    out += c;
  }
  return Text::fromUtf32(out);
}

std::string CallSpeakerParser::nameKey(std::string_view text) {
  return folded(text);
}

std::optional<CallSpeakerParser::CleanedLabel> CallSpeakerParser::cleanParticipantName(
    std::string_view label) {
  std::string text(label);
  replaceAll(text, "\u00a0", " ");
  if (const auto newline = text.find('\n'); newline != std::string::npos) text.resize(newline);
  CleanedLabel result;
  result.name = collapsed(text);
  if (result.name.empty()) return std::nullopt;
  const auto& l = lists();
  if (l.selfLabelSet.contains(lower(Text::trim(result.name)))) {
    result.isLocalUser = result.hadAnnotation = true;
    return result;
  }
  while (endsWith(result.name, ")") && contains(result.name, "(")) {
    const auto open = result.name.rfind('(');
    const auto inner =
        Text::trim(std::string_view(result.name).substr(open + 1, result.name.size() - open - 2));
    std::vector<std::string> parts;
    for (const auto& piece : Text::split(inner, ",")) {
      if (!piece.empty()) parts.push_back(lower(Text::trim(piece)));
    }
    if (parts.empty()) break;
    bool known = true, self = false;
    for (const auto& part : parts) {
      const bool isSelf = l.selfLabelSet.contains(part);
      const auto f = folded(part);
      const bool presenting = std::any_of(l.presentingPrefixes.begin(), l.presentingPrefixes.end(),
                                          [&](const std::string& p) { return startsWith(f, p); });
      if (!isSelf && !isOneOf(l.participantRoleWords, f) && !presenting) known = false;
      self = self || isSelf;
    }
    if (!known) break;
    if (self) result.isLocalUser = true;
    result.name = Text::trim(std::string_view(result.name).substr(0, open));
    result.hadAnnotation = true;
  }
  for (const auto& suffix : l.presentingSuffixes) {
    if (!endsWith(lower(result.name), suffix)) continue;
    auto u = Text::toUtf32(result.name);
    const auto drop = std::min(u.size(), Text::toUtf32(suffix).size());
    u.resize(u.size() - drop);
    result.name = Text::trim(Text::fromUtf32(u));
    result.hadAnnotation = true;
  }
  result.name = collapsed(result.name);
  if (!isPlausibleParticipantName(result.name)) return std::nullopt;
  return result;
}

bool CallSpeakerParser::isPlausibleParticipantName(std::string_view label) {
  const auto& l = lists();
  const auto count = Text::graphemeCount(label);
  if (count < 2 || count > 64) return false;
  const auto u = Text::toUtf32(label);
  if (!std::any_of(u.begin(), u.end(), [](char32_t c) {
        return Text::isAlphanumeric(c) && !Text::isNumeric(c) && !Text::isMark(c);
      })) {
    return false;
  }
  const auto lowered = lower(label);
  const auto f = folded(label);
  if (l.interfaceWordSet.contains(f)) return false;
  for (const auto& p : l.nonNamePrefixes) {
    if (startsWith(f, p)) return false;
  }
  for (const auto& s : l.nonNameSuffixes) {
    if (endsWith(f, s)) return false;
  }
  for (const auto& fragment : l.nonNameFragments) {
    if (contains(f, fragment)) return false;
  }
  for (const std::string_view symbol : {"\u2318", "\u2325", "\u2303", "\u21e7"}) {
    if (contains(label, symbol)) return false;
  }
  for (const std::string_view opener : {"(ctrl", "(cmd", "(alt"}) {
    if (contains(lowered, opener)) return false;
  }
  if (contains(label, "@") || contains(lowered, "http://") || contains(lowered, "https://") ||
      contains(lowered, meetHost)) {
    return false;
  }
  if (isMeetCode(lowered) || isClockTimeLabel(f)) return false;
  std::string bare = f;
  std::erase(bare, '.');
  std::erase(bare, ' ');
  if (bare == "am" || bare == "pm") return false;
  if (isOverflowCountLabel(f)) return false;
  std::size_t words = 0;
  for (const auto& piece : Text::split(label, " ")) words += piece.empty() ? 0 : 1;
  if (words > 6) return false;
  return label.find_first_of("?!/:") == std::string_view::npos;
}

bool CallSpeakerParser::isClockTimeLabel(std::string_view label) {
  std::string text(label);
  for (const std::string_view marker : {"a.m.", "p.m.", "a. m.", "p. m.", "am", "pm"})
    replaceAll(text, marker, "");
  text = Text::trim(text, Text::Set::whitespace);
  if (!contains(text, ":")) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == ':'; });
}

bool CallSpeakerParser::isOverflowCountLabel(std::string_view label) {
  if (label.empty() || label.front() < '0' || label.front() > '9') return false;
  const auto& l = lists();
  return std::any_of(l.overflowSuffixes.begin(), l.overflowSuffixes.end(),
                     [&](const std::string& s) { return endsWith(label, s); });
}

bool CallSpeakerParser::isMeetCode(std::string_view text) {
  std::vector<std::string> pieces;
  for (const auto& piece : Text::split(text, "-")) {
    if (!piece.empty()) pieces.push_back(piece);
  }
  if (pieces.size() != 3 || pieces[0].size() != 3 || pieces[1].size() != 4 || pieces[2].size() != 3)
    return false;
  for (const auto& piece : pieces) {
    for (const char c : piece) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    }
  }
  return true;
}

std::optional<std::string> CallSpeakerParser::meetingTitle(std::string_view windowTitle) {
  const auto title = collapsed(windowTitle);
  if (title.empty()) return std::nullopt;
  const auto lowered = lower(title);
  std::size_t drop = 0;
  for (const std::string_view prefix : {"meet: ", "meet - ", "meet \u2013 ", "meet \u2014 "}) {
    if (startsWith(lowered, prefix)) {
      drop = Text::toUtf32(prefix).size();
      break;
    }
  }
  if (drop == 0) return std::nullopt;
  const auto u = Text::toUtf32(title);
  const auto rest = Text::trim(Text::fromUtf32(u.substr(std::min(drop, u.size()))));
  if (rest.empty()) return std::nullopt;
  auto segments = Text::split(rest, " - ");
  while (segments.size() >= 2 && isBrowserChromeTitleSegment(segments.back())) segments.pop_back();
  std::string joined;
  for (std::size_t i = 0; i < segments.size(); ++i) joined += (i ? " - " : "") + segments[i];
  joined = collapsed(joined);
  if (Text::graphemeCount(joined) < 2 || isMeetCode(lower(joined))) return std::nullopt;
  return joined;
}

bool CallSpeakerParser::isBrowserChromeTitleSegment(std::string_view segment) {
  const auto f = folded(segment);
  if (f.empty()) return true;
  std::string stripped = f;
  replaceAll(stripped, "\u2026", "");
  replaceAll(stripped, "...", "");
  stripped = Text::trim(stripped);
  if (stripped.empty()) return true;
  if ((endsWith(f, "\u2026") || endsWith(f, "...")) && Text::graphemeCount(stripped) <= 3) return true;
  const auto& l = lists();
  for (const auto& p : l.browserChromePrefixes) {
    if (startsWith(stripped, p)) return true;
  }
  for (const std::string_view ending : {" gb", " mb", " kb"}) {
    if (endsWith(stripped, ending) && stripped.front() >= '0' && stripped.front() <= '9') return true;
  }
  return false;
}

}  // namespace murmelvane

// ---- Counts, meeting identity and title shapes ----

namespace murmelvane {

namespace {

std::int64_t digitsOf(std::string_view text) {
  std::int64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') continue;
    if (number > 1'000'000'000) return number;  // already far above any count that matters
    number = number * 10 + (c - '0');
  }
  return number;
}

// The host of a link with a scheme, lowercased; nullopt when the text is no such link.
std::optional<std::string> hostOf(std::string_view link) {
  const auto scheme = link.find("://");
  if (scheme == std::string_view::npos || scheme == 0) return std::nullopt;
  for (const char c : link.substr(0, scheme)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  auto authority = link.substr(scheme + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (const auto colon = authority.find(':'); colon != std::string_view::npos)
    authority = authority.substr(0, colon);
  if (authority.empty() || authority.find_first_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
  return lower(authority);
}

// The path of a link with a scheme (without query and fragment).
std::string pathOf(std::string_view link) {
  auto rest = link.substr(link.find("://") + 3);
  const auto slash = rest.find('/');
  if (slash == std::string_view::npos) return {};
  rest = rest.substr(slash);
  return std::string(rest.substr(0, rest.find_first_of("?#")));
}

bool isCodeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool CallSpeakerParser::isSelfLabelWord(std::string_view text) {
  return lists().selfLabelSet.contains(lower(Text::trim(text)));
}

bool CallSpeakerParser::isCountOrPhoneLabel(std::string_view label) {
  static const platform::Regex overflow(
      "(?:^|\\b)(?:\\+\\s*[1-9]\\d*|[1-9]\\d*\\s+(?:other|others|more|más|mas|otro|otros|outro|outros|"
      "persona(?:s)?\\s+m[aá]s))(?:\\b|$)");
  static const platform::Regex labelledCount(
      "(?:people|participants|participantes|personas|attendees|asistentes)\\s*[:(\\[]?\\s*(\\d+)");
  static const platform::Regex leadingCount(
      "^(\\d+)\\s+(?:people|participants|participantes|personas|in call|in this call|en la llamada|en la "
      "reunión)\\b");
  static const platform::Regex phoneNumber("^\\+?\\d[\\d\\s\\-\\(\\)]{6,}\\d$");
  const auto text = collapsed(label);
  if (text.empty() || Text::graphemeCount(text) > 80) return false;
  const auto lowered = lower(text);
  if (overflow.firstMatch(lowered) && !contains(lowered, ":")) return true;
  for (const auto* count : {&labelledCount, &leadingCount}) {
    if (const auto match = count->firstMatch(lowered); match && digitsOf(match->text(lowered)) > 2)
      return true;
  }
  for (const std::string_view phrase : {"phone user", "dial-in", "call-in user", "usuario telefónico",
                                        "usuario telefonico", "llamada telefónica", "por teléfono"}) {
    if (contains(lowered, phrase)) return true;
  }
  return phoneNumber.firstMatch(text).has_value();
}

std::optional<std::string> CallSpeakerParser::meetCode(std::string_view text) {
  const auto lowered = lower(text);
  // A code is three letters, four, three, joined by hyphens, with no letter, digit, hyphen or
  // underscore glued to either end: "xabc-defg-hij" or "abc-defg-hij-k" are no codes.
  for (std::size_t at = 0; at + 12 <= lowered.size(); ++at) {
    const std::string_view piece(lowered.data() + at, 12);
    if (piece[3] != '-' || piece[8] != '-') continue;
    bool letters = true;
    for (std::size_t i = 0; i < 12 && letters; ++i) {
      if (i == 3 || i == 8) continue;
      letters = piece[i] >= 'a' && piece[i] <= 'z';
    }
    if (!letters) continue;
    if (at > 0 && isCodeCharacter(lowered[at - 1])) continue;
    if (at + 12 < lowered.size() && isCodeCharacter(lowered[at + 12])) continue;
    return std::string(piece);
  }
  return std::nullopt;
}

std::string CallSpeakerParser::meetURL(std::string_view code) {
  return "https://" + std::string(MeetingServiceHosts::googleMeet) + "/" + lower(code);
}

std::optional<CallPlatform> CallSpeakerParser::platformFromMeetingURL(std::string_view link) {
  const auto lowered = lower(link);
  const auto meetHost = std::string(MeetingServiceHosts::googleMeet);
  if (contains(lowered, meetHost + "/") || lowered == "https://" + meetHost ||
      lowered == "http://" + meetHost) {
    const auto host = hostOf(link);
    if (!host || *host != meetHost) return CallPlatform::googleMeet;
    auto path = lower(pathOf(link));
    while (!path.empty() && path.front() == '/') path.erase(path.begin());
    while (!path.empty() && path.back() == '/') path.pop_back();
    const auto first = path.substr(0, path.find('/'));
    for (const std::string_view page : {"", "landing", "about", "pricing", "calling", "help", "get"}) {
      if (first == page) return std::nullopt;
    }
    return CallPlatform::googleMeet;
  }
  if (contains(lowered, std::string(MeetingServiceHosts::microsoftTeams) + "/") ||
      contains(lowered, std::string(MeetingServiceHosts::microsoftTeamsConsumer) + "/")) {
    return CallPlatform::teams;
  }
  const auto zoom = std::string(MeetingServiceHosts::zoom);
  if (contains(lowered, zoom + "/wc/") || contains(lowered, zoom + "/j/") ||
      contains(lowered, std::string(MeetingServiceHosts::zoomWebApp) + "/")) {
    return CallPlatform::zoom;
  }
  if (contains(lowered, std::string(MeetingServiceHosts::webex) + "/")) return CallPlatform::webex;
  return std::nullopt;
}

std::optional<CallPlatform> CallSpeakerParser::platformFromWindowTitle(std::string_view title,
                                                                       bool allowGenericMeetTitle) {
  const auto lowered = lower(Text::trim(title));
  if (isMeetCode(lowered) && lowered.size() == 12) return CallPlatform::googleMeet;
  if (!allowGenericMeetTitle && isGenericMeetHomeTitle(lowered)) return std::nullopt;
  for (const std::string_view marker :
       {std::string_view("meet: "), std::string_view("meet - "), std::string_view("meet \u2013 "),
        std::string_view("meet \u2014 "), MeetingServiceHosts::googleMeet, std::string_view("google meet")}) {
    if (contains(lowered, marker)) return CallPlatform::googleMeet;
  }
  if (contains(lowered, "microsoft teams")) return CallPlatform::teams;
  if (contains(lowered, "zoom meeting") || contains(lowered, "zoom workplace")) return CallPlatform::zoom;
  if (contains(lowered, "webex")) return CallPlatform::webex;
  return std::nullopt;
}

bool CallSpeakerParser::isGenericMeetHomeTitle(std::string_view title) {
  if (meetCode(title)) return false;
  if (title == "google meet" || title == MeetingServiceHosts::googleMeet) return true;
  for (const std::string_view prefix : {"google meet - ", "google meet \u2013 ", "google meet \u2014 "}) {
    if (!startsWith(title, prefix)) continue;
    const auto rest = Text::trim(title.substr(prefix.size()));
    const auto segment = Text::trim(Text::split(rest, " - ").front());
    if (isBrowserChromeTitleSegment(segment) || startsWith(segment, "online video") ||
        startsWith(segment, "videollamadas") || startsWith(segment, "videochamadas"))
      return true;
  }
  return false;
}

std::string CallSpeakerParser::windowTitleShape(std::string_view title) {
  const auto trimmed = Text::trim(title);
  if (trimmed.empty()) return "<empty>";
  const auto lowered = lower(trimmed);
  if (isMeetCode(lowered) && lowered.size() == 12) return "<meet-code>";
  std::vector<std::string> reasons;
  if (startsWith(lowered, "meet - ") || startsWith(lowered, "meet \u2013 ") ||
      startsWith(lowered, "meet \u2014 ")) {
    reasons.emplace_back("starts \"Meet - \"");
  } else if (startsWith(lowered, "meet: ")) {
    reasons.emplace_back("starts \"Meet: \"");
  }
  if (contains(lowered, "google meet")) reasons.emplace_back("says \"Google Meet\"");
  if (meetCode(lowered)) reasons.emplace_back("contains meet-code");
  if (contains(lowered, "zoom")) reasons.emplace_back("says \"Zoom\"");
  if (contains(lowered, "teams")) reasons.emplace_back("says \"Teams\"");
  for (const std::string_view suffix :
       {" - google chrome", " - arc", " - dia", " - brave", " - microsoft edge", " - safari", " - chromium",
        " \u2014 mozilla firefox"}) {
    if (endsWith(lowered, suffix)) {
      reasons.emplace_back("browser suffix");
      break;
    }
  }
  std::string shape = "<" + std::to_string(Text::graphemeCount(trimmed)) + " chars";
  if (!reasons.empty()) shape += "; " + Text::join(reasons, "; ");
  return shape + ">";
}

std::string CallSpeakerParser::unmatchedWindowEntry(std::string_view application, std::string_view title) {
  return std::string(application) + ": " + windowTitleShape(title);
}

std::vector<std::string> CallSpeakerParser::rawNodeHints(const std::vector<AXSnapshotNode>& nodes,
                                                         std::size_t limit) {
  std::vector<std::string> hints;
  for (const auto& node : nodes) {
    if (hints.size() >= limit) break;
    std::vector<std::string> texts;
    for (const auto& [name, attribute] :
         {std::pair<std::string_view, const std::optional<std::string>*>{"title", &node.title},
          {"description", &node.description},
          {"value", &node.value}}) {
      if (!*attribute) continue;
      const auto text = Text::trim(**attribute);
      if (!text.empty())
        texts.push_back(std::string(name) + "(" + std::to_string(Text::graphemeCount(text)) + " chars)");
    }
    if (texts.empty()) continue;
    std::string line = node.role;
    if (node.subrole) line += "/" + *node.subrole;
    line += ": " + Text::join(texts, " | ");
    if (!node.domClasses.empty()) {
      const auto count = std::min<std::size_t>(3, node.domClasses.size());
      line += " [cls:" + Text::join({node.domClasses.begin(), node.domClasses.begin() + count}, ",") + "]";
    }
    if (std::find(hints.begin(), hints.end(), line) == hints.end()) hints.push_back(std::move(line));
  }
  return hints;
}

}  // namespace murmelvane
