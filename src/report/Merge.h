#pragma once

#include "report/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace report {

// The results a JSON output of this program (layout version 2) holds, its
// targets in order and exactly (byte counts of any size); its total is
// left out, since it is the sum of its targets. Returns nothing with
// `error` set (naming the line) for anything else, an older layout too.
std::optional<std::vector<Result>> ReadJsonOutput(const QByteArray& json, QString& error);

// The sum of `results` as one result: files, bytes and left-out folders
// added up exactly; real bytes only when every result knows them; the
// cluster sizes every result has; the volume's own cluster size when all
// share it (otherwise unknown, 0); the ranked folders of all, those of one
// path added up and ranked again (as many as the longest list), when all
// were ranked at one size; the advice when all advise on the same file
// system, volume and sizes (folder bytes only when all have them). Its
// target is empty.
Result SumResults(const std::vector<Result>& results);

}  // namespace report
