#!/usr/bin/perl
# The QEMU monitor client of the FreeDOS tests:
#
#   qemu_monitor.pl SOCKET COMMAND...
#
# sends each COMMAND to the monitor at the Unix socket SOCKET, 150 ms apart
# (what the emulated keyboard takes reliably). "sleep:MS" waits MS ms;
# "sync" waits until the BIOS keyboard buffer is empty (head = tail at
# 0040:001A), so the program has taken every key sent before it.
# Status 0 done, 1 the monitor cannot be reached or went away, 2 the buffer
# did not empty within 20 s.
use strict;
use warnings;
use IO::Socket::UNIX;
use Time::HiRes qw(sleep time);

my $s = IO::Socket::UNIX->new(Peer => shift @ARGV) or exit 1;
$s->autoflush(1);
my $seen = "";
sub answer {
    my ($pattern) = @_;
    my $until = time + 2;
    while (time < $until) {
        my $piece;
        my $got = sysread($s, $piece, 4096);
        exit 1 if defined $got && $got == 0;
        $seen .= $piece if $got;
        return $1 if $seen =~ s/.*?$pattern//s;
    }
    return undef;
}
for (@ARGV) {
    if (/^sleep:(\d+)$/) { sleep($1 / 1000); next; }
    if ($_ eq "sync") {
        my $until = time + 20;
        while (1) {
            print $s "xp /2hx 0x41a\n";
            my $words = answer(qr/041a: (0x\w+ 0x\w+)/);
            last if defined $words && $words =~ /^(\S+) \1$/;
            exit 2 if time > $until;
            sleep(0.05);
        }
        sleep(0.15);
        next;
    }
    print $s "$_\n";
    sleep(0.15);
}
