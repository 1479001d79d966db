say on path: %0 %1 %2
exit /b 0x7
