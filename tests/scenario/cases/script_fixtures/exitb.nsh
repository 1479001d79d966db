say before
exit /b 3
say not reached
