// Soft-decision decoders of the (174, 91) LDPC code. Log-likelihoods are
// one float per codeword bit, positive for a 1.
#pragma once

#include <cstdint>

#include "ftx_tables.h"

// Belief propagation over the sparse parity-check structure. Stops early
// when a hard decision satisfies every check, when ten iterations bring
// no fewer unsatisfied checks, or when the decision is all zeros
// (an all-zero decision is never accepted). bits receives the last hard
// decision (one byte 0/1 per bit); *errors the fewest unsatisfied checks
// reached (0 = valid codeword).
void bp_decode(const float llr[FTX_LDPC_N], int max_iterations, uint8_t bits[FTX_LDPC_N], int *errors);

// The same decoding on full 83 x 174 message matrices, without the all-zero
// stop. Kept as a reference for the sparse decoder; no decode pass uses it.
void ldpc_decode(const float llr[FTX_LDPC_N], int max_iterations, uint8_t bits[FTX_LDPC_N], int *errors);

// Unsatisfied parity checks of a hard decision.
int ldpc_check(const uint8_t bits[FTX_LDPC_N]);

// Rational approximations used in place of tanh and atanh.
float fast_tanh(float x);
float fast_atanh(float x);

// Ordered-statistics decoding, for words belief propagation gave up on.
// The 91 most reliable independent bits are taken as they are and the
// rest re-encoded from them; then single flips of those bits and pairs of
// flips among the `pair_window` least reliable of them. Each codeword's
// discrepancy is the sum of |llr| over the bits where it disagrees with the
// hard decision. Among the codewords whose discrepancy stays below
// max_share times the sum of all |llr| and whose message passes the CRC,
// the one of least discrepancy is taken: true with bits set to it and
// *share to its discrepancy over that sum. The all-zero word is never
// taken. The bound is what keeps noise out: with ~500 codewords tried, an
// unbounded search would find one with a matching CRC in a few percent of
// noise candidates.
bool osd_decode(const float llr[FTX_LDPC_N], int pair_window, float max_share, uint8_t bits[FTX_LDPC_N],
                float *share);

// The same search, run a second time from the beliefs of a few rounds of
// belief propagation (which often right bits the channel got wrong but
// reliable, so that the sent codeword comes within two flips), and taking
// a codeword only if it is the nearest of all those tried in both,
// whatever their CRC: a codeword that only the CRC singled out from nearer
// ones is what noise gives. Noise words at shares where the single search
// takes one in six gave the two searches none.
bool osd_decode_nearest(const float llr[FTX_LDPC_N], int pair_window, float max_share,
                        uint8_t bits[FTX_LDPC_N], float *share);

// Beliefs (likelihood plus every check's message) after the given rounds
// of belief propagation.
void bp_beliefs(const float llr[FTX_LDPC_N], int iterations, float beliefs[FTX_LDPC_N]);
