:again
key
goto again
