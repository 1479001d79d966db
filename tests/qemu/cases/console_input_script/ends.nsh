hello.efi keyortimeout
echo before the pause
pause
echo not reached
