#pragma once

namespace tw::PythonRound {

// Rounds `x` to `decimals` places exactly as printf's "%.<decimals>f" prints it (the exact binary
// value, ties to even) and reads that text back, so the result is the number its printed text
// denotes. Non-finite input comes back unchanged; a negative count rounds as 0.
double round(double x, int decimals);

}  // namespace tw::PythonRound
