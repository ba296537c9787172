# A DTMF sender's limits: what customer equipment that dials with DTMF must
# send on an Australian telephone line, as the national standard AS/CA
# S002:2010, "Analogue interworking and non-interference requirements for
# Customer Equipment for connection to the Public Switched Telephone
# Network" (Communications Alliance, October 2010), gives them in clause
# 5.5.1.9 "DTMF signalling". Each figure below was read in the standard's
# own text (its pages 30 and 31; pages 40 and 41 of the copy that was
# read, published on a manuals site).
#
# Its levels are in dBm on the line; here they are taken as dBm0, as for a
# recording made at a point of zero relative level. Its rise and fall times
# (within 5 ms, 10 % to 90 %, clause 5.5.1.9(c)) and distortion (20 dB below
# the weaker tone, 5.5.1.9(d)) are not measured, and not judged.

title  Sender limits of AS/CA S002:2010 (Australia), clause 5.5.1.9

# 5.5.1.9(a)(ii): the tolerance of each frequency less than +-1.5 %.
frequency  -1.5  1.5

# 5.5.1.9(b)(i): each tone between -22 dBm and -5 dBm.
level      -22   -5

# 5.5.1.9(b)(ii): the tones 2 dB +- 2 dB apart, the higher frequency at the
# higher level.
twist      0     4

# 5.5.1.9(e)(i): each digit's burst at least 50 ms.
tone       50    -

# 5.5.1.9(e)(ii): at least 70 ms between digits.
pause      70    -
