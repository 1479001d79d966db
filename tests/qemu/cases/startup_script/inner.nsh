%1 %2
shift
%1
exit /b 0x21
