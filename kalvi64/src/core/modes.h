// Mode families of the engine's channel modes (the numbers of KalviMode):
// 0 GMSK, 1 FSK, 2 FSK-W, 3 BPSK, 4 bpsk, 5 rtty-L, 6 rtty-U, 7 mfsk-L,
// 8 mfsk-U, 9 qpsk-L, 10 qpsk-U. Each predicate answers 1 or 0.
#pragma once

int IsFSK(int mode);  // GMSK and FSK
int Is170(int mode);  // the 170 Hz shift group: FSK-W and both RTTY modes
int IsBPSK(int mode); // BPSK and bpsk
int IsRTTY(int mode); // rtty-L and rtty-U
int IsMFSK(int mode); // mfsk-L and mfsk-U
int IsQPSK(int mode); // qpsk-L and qpsk-U
int IsPSK(int mode);  // both BPSK and both QPSK modes
