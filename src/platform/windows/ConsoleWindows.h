#pragma once

// What the Windows side of ConnectStandardStreams does with the log of a run started without a
// console, apart, so that it can be tried on its own.

#include <string>

namespace qi {

// Makes ready `folder`\`program`.log for this run's lines and returns its path. The previous run's
// log is kept as `program`.old.log (replacing the one before it), so each run starts a log of its
// own. Where another copy of the program still writes the log (it holds it open), the log stays
// where it is and this run's lines follow that copy's: nothing another copy wrote is ever lost.
std::wstring PrepareRunLog(const std::wstring& folder, const std::wstring& program);

}  // namespace qi
