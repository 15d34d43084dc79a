#pragma once

namespace qi {

// Makes stdout and stderr reach the player. Where a windowed program starts without them
// (Windows), they join the console it was started from; with no console at all, both go to
// <local application data>/<program>/<program>.log, begun afresh each run with the previous run's
// kept as <program>.old.log (a copy started while another runs adds to that copy's). Elsewhere the
// streams are left as they are. `program` names the log; call it before anything is printed.
void ConnectStandardStreams(const char* program);

}  // namespace qi
