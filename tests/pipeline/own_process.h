#pragma once

// Workers never stop, so a test that starts them leaves them running to the end of its process,
// where they would work on the next test's list and sleep on its clock. Each such test claims
// its process first; a second claim throws at once, naming the way out.
void ClaimProcess();
