hello.efi keyortimeout
key
ask quit-continue More?
shellclient.efi readstdin 16
pause
shellclient.efi createfile FS0:\reached.txt
