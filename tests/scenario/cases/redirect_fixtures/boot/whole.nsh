echo -off
say inside
complain -c oops
shellclient.efi isrootshell
