// SPDX-FileCopyrightText: 2026 the qav2tuz developers
// SPDX-License-Identifier: MIT
// What a QAV text means, token by token, for an editor's colours and hints: the translator reads
// the text as a translation does, through the same parsers, and each parser tells what the token
// it took was to it. Nothing here knows the language: the parsers and the tables do.

#include "qav2tuz/qav2tuz.h"

#include "messages.h"
#include "qavfile.h"
#include "tables.h"
#include "translate.h"

#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>

namespace {

using namespace qav2tuz;

struct Describer {
  qav2tuz_token_fn fn;
  void *user;
};

int toTokenFn(void *user, const TokenNote &note) {
  const auto *describer = static_cast<const Describer *>(user);
  qav2tuz_token token{};
  token.role = note.role;
  token.line = note.position.line;
  token.column = note.position.column;
  token.length = note.position.length;
  token.translation = note.translation;
  token.translation_after = note.translationAfter;
  token.code = note.kind != nullptr ? note.kind->code : QAV2TUZ_CODE_NONE;
  token.table = note.table;
  return describer->fn(describer->user, &token);
}

// A description writes no script and reports no diagnostic: what each token gave is in its record.
int discardScript(void *, const char *, std::size_t) { return 0; }
int discardDiagnostic(void *, const Diagnostic &) { return 0; }

bool isTable(qav2tuz_table table) { return table == QAV2TUZ_TABLE_VT || table == QAV2TUZ_TABLE_HP; }

} // namespace

extern "C" {

qav2tuz_status qav2tuz_describe_lines(qav2tuz_table table, const char *text, size_t length, qav2tuz_token_fn fn,
                                      void *user) {
  if (fn == nullptr || (text == nullptr && length > 0) || !isTable(table))
    return QAV2TUZ_INVALID;
  const std::unique_ptr<Translator> t(new (std::nothrow) Translator);
  if (t == nullptr)
    return QAV2TUZ_NO_MEMORY;
  const std::string_view bytes(length > 0 ? text : "", length);
  const std::size_t block = length > 0 && length < qavBlockSize ? length : qavBlockSize;
  if (qavFileStartMemory(&t->reader, bytes, block) != QAV_OK)
    return QAV2TUZ_NO_MEMORY;
  Describer describer{fn, user};
  TranslationOutput output;
  output.script = discardScript;
  output.diagnostic = discardDiagnostic;
  output.token = toTokenFn;
  output.tokenUser = &describer;
  qav2tuz_status status = QAV2TUZ_OK;
  try {
    translatorStart(t.get(), output);
    selectFunctionTable(t.get(), table == QAV2TUZ_TABLE_HP ? 1 : 0);
    translateSource(t.get());
    if (t->flow == OUTPUT_REFUSED)
      status = QAV2TUZ_WRITE_REFUSED;
  } catch (const std::bad_alloc &) {
    status = QAV2TUZ_NO_MEMORY;
  } catch (const std::length_error &) {
    status = QAV2TUZ_NO_MEMORY;
  }
  qavFileRelease(&t->reader);
  return status;
}

qav2tuz_status qav2tuz_lookup_name(qav2tuz_table table, qav2tuz_token_role role, const char *name, size_t length,
                                   const char **translation) {
  if (translation == nullptr || (name == nullptr && length > 0) || !isTable(table))
    return QAV2TUZ_INVALID;
  *translation = nullptr;
  const std::string_view word(length > 0 ? name : "", length);
  Translation found;
  int known;
  switch (role) {
  case QAV2TUZ_TOKEN_SHIFT_STATE:
    known = shiftLookup(word, found);
    break;
  case QAV2TUZ_TOKEN_KEY_NAME:
    known = keyLookup(word, found);
    break;
  case QAV2TUZ_TOKEN_FUNCTION:
    known = functionLookup(table == QAV2TUZ_TABLE_HP ? hpFunctionTable : vtFunctionTable, word, found);
    break;
  default:
    return QAV2TUZ_INVALID;
  }
  if (!known)
    return QAV2TUZ_NOT_FOUND;
  *translation = found.view().data();
  return QAV2TUZ_OK;
}

} // extern "C"
