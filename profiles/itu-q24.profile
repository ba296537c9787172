# A DTMF receiver's acceptance: the limits within which a receiver must take
# a key, as ITU-T Recommendation Q.24 (11/1988), "Multifrequency push-button
# signal reception", gives them in Annex A, Table A-1 (the values of the
# administrations). A key that passes lies within them; one that fails some
# receiver may refuse it.
#
# Each figure below is checked against what could be read; Q.24's own text
# could not be read, so none is verified against it. Where they were seen:
#   [1] B. L. Evans et al., "DTMF Description", real-time DSP course notes,
#       University of Texas at Austin
#       (users.ece.utexas.edu/~bevans/courses/realtime/): "Frequency
#       Tolerance: Operation <= 1.5% Non-Operation >= 3.5%; Signal Duration:
#       Operation 40 ms, Non-Operation 23 ms; Signal Interruption 10 ms max;
#       Twist: Normal 8 dB max, Reverse 4 dB max", the recommendations that
#       its sources give.
#   [2] CommLinx Solutions, "DTMF Frequencies" (pe2bz.philpem.me.uk mirror):
#       tones within 1.5 % sent, ignored beyond 3.5 %; at least 40 ms sent,
#       ignored under 23 ms; after "the CCITT DTMF recommendation".
#   [3] DVSI, AMBE-2000 Vocoder Chip User's Manual 3.0, Table 5-K "DTMF Tone
#       Detection Parameters": not rejected above -25 dBm0; within 1.5 %
#       taken, beyond 3.5 % rejected; normal twist (the low group louder) 8
#       dB, reverse twist (the high group louder) 4 dB. It names no standard.

title  Receiver acceptance after ITU-T Q.24 (Table A-1 as quoted)

# Q.24 Table A-1, frequency tolerance, operation: each tone within 1.5 % of
# its nominal frequency ([1], [2], [3]). (Non-operation from 3.5 %: between
# the two a receiver may do either.)
frequency  -1.5  1.5

# Q.24 Table A-1, power level difference between frequencies: the low tone
# up to 8 dB above the high (normal twist), the high up to 4 dB above the low
# (reverse twist) ([1]; which is which as [3] defines them). Twist here is the
# high tone's level less the low tone's.
twist      -8    4

# Q.24 Table A-1, signal duration, operation: 40 ms ([1], [2]).
tone       40    -

# Each tone's level: at least -25 dBm0 ([3], which names no standard; the
# range of Q.24's table could not be verified, and no most is set).
level      -25   -

# The pause between keys (commonly given as 40 ms in Q.24's table) could not
# be verified in any source read, and is not judged:
# pause    40    -
