# On the FAT disk: runs at boot when the shell gets no load options.
goto start
:skipped
not reached
:START
fs0:
	inner.nsh first "two words"
stall 100000
exit /b 6
not reached either
