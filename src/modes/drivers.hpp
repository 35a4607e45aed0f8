#pragma once
// The mode drivers that dispatch (modes/dispatch.hpp) runs.
namespace korvex {
struct RunParams;

void swpp2_iter(RunParams& p);  // MODE 200, 202, 210, 212: iterative protein search
void swipd(RunParams& p);       // MODE 10: protein query, DNA database streamed
void swaipd2(RunParams& p);     // MODE 12: protein query, translated DNA database
void swadp(RunParams& p);       // MODE 20: translated DNA query, simple gaps
void swaidp2(RunParams& p);     // MODE 22: translated DNA query, affine gaps
void makedb(RunParams& p);      // MODE 99: build a binary database
void ex1(RunParams& p);         // MODE 100: extract named sequences
void subset_db(RunParams& p);   // MODE 667: length-stratified subset
}  // namespace korvex
